#include "infrastructure/preferences/preferences_store.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/private_folders.h"
#include "infrastructure/storage/storage_errors.h"
#include "infrastructure/storage/storage_file_system.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

const QString kLogCategory = QStringLiteral("preferences");

void logWarning(const QString& message)
{
    AppLogger::instance().warning(message, kLogCategory);
}

// Runs on a pool thread as well as on the UI thread: touches only its
// arguments, and leaves the log to the caller. Gives the reason the file
// could not be written, empty when it was.
QString writeFile(const QString& filePath, const QByteArray& text)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!createPrivateFolders(folder)) {
        return QStringLiteral("Could not create the preferences folder %1").arg(folder);
    }
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("Could not write %1: %2").arg(filePath, file.errorString());
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // commit() reports success although a buffered write failed (a full
    // disk), and would then put a truncated file in place of the whole one:
    // every write and the flush are checked before committing.
    errno = 0;
    if (file.write(text) != text.size() || !file.flush() || !file.commit()) {
        // Qt often leaves "Unknown error" here; the system's reason is clearer.
        const QString reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not write %1: %2").arg(filePath, reason);
    }
    return {};
}

QCoro::Task<> reportUnsaved(QFuture<bool> written, QPointer<QObject> context, std::function<void()> onUnsaved)
{
    const bool ok = co_await written;
    if (!ok && context) {
        onUnsaved();
    }
}

}  // namespace

namespace {

// Far beyond what the application stores (a few dozen keys, view state of
// some kilobytes). The ordered object looks each key up as it is parsed, so
// a file of 100,000 keys would take many seconds at start-up.
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
constexpr int kMaxKeys = 2000;

// Counts the keys of the top-level object in one pass, stopping at the
// limit; anything malformed is left for the real parse to judge.
class TopLevelKeyCounter : public nlohmann::json_sax<OrderedJson> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++depth_ > 0; }
    bool key(string_t&) override { return depth_ != 1 || ++keys_ <= kMaxKeys; }
    bool end_object() override { return --depth_ >= 0; }
    bool start_array(std::size_t) override { return ++depth_ > 0; }
    bool end_array() override { return --depth_ >= 0; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    bool tooManyKeys() const { return keys_ > kMaxKeys; }

private:
    int depth_ = 0;
    int keys_ = 0;
};

}  // namespace

PreferencesStore::PreferencesStore(QString filePath, const Clock& clock, QObject* parent)
    : QObject(parent), filePath_(std::move(filePath)), values_(OrderedJson::object())
{
    if (!pathEntryExists(filePath_)) {
        return;
    }
    QFile file;
    try {
        openRegularFileForReading(file, filePath_);
    } catch (const FileSystemException& error) {
        if (QFileInfo(filePath_).isFile()) {
            // Unreadable now is not damaged: leave the file for the next start.
            logWarning(error.message());
            return;
        }
        // A FIFO or device would block or never end: not a preferences file.
        logWarning(error.message());
        keepDamagedFile(clock);
        return;
    }
    if (file.size() > kMaxFileBytes) {
        file.close();
        keepDamagedFile(clock);
        return;
    }
    const QByteArray text = file.readAll();
    const bool readFully = file.error() == QFileDevice::NoError;
    file.close();
    if (!readFully) {
        // Unreadable now is not damaged: leave the file for the next start.
        logWarning(QStringLiteral("Could not read %1: %2").arg(filePath_, file.errorString()));
        return;
    }
    TopLevelKeyCounter counter;
    OrderedJson::sax_parse(text.constBegin(), text.constEnd(), &counter, nlohmann::json::input_format_t::json, false);
    if (counter.tooManyKeys()) {
        keepDamagedFile(clock);
        return;
    }
    if (auto parsed = tryParseJson(text); parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
        return;
    }
    keepDamagedFile(clock);
}

void PreferencesStore::keepDamagedFile(const Clock& clock) const
{
    // The next write would replace the file; the user's preferences in it are
    // kept aside instead, for a person to recover.
    const QFileInfo info(filePath_);
    const QString stamp = clock.nowLocal().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = info.dir().filePath(info.completeBaseName() + QStringLiteral(".damaged-") + stamp);
    QString target = base + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = base + QStringLiteral("-%1.json").arg(n);
    }
    if (QFile::rename(filePath_, target)) {
        logWarning(QStringLiteral("%1 could not be read as preferences; it was moved to %2 and the defaults apply")
                       .arg(filePath_, target));
    } else {
        logWarning(QStringLiteral("%1 could not be read as preferences and could not be moved aside; the defaults apply")
                       .arg(filePath_));
    }
}

PreferencesStore::~PreferencesStore()
{
    flush();
}

QString PreferencesStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Corvane/preferences.json");
}

QString PreferencesStore::unsavedSettingMessage()
{
    return tr("Unable to save the setting: the preferences file could not be written.");
}

std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    const auto it = values_.find(toJsonString(key));
    if (it == values_.end() || !it->is_string()) {
        return std::nullopt;
    }
    return fromJsonString(*it);
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const
{
    const auto it = values_.find(toJsonString(key));
    if (it == values_.end() || !it->is_boolean()) {
        return std::nullopt;
    }
    return it->get<bool>();
}

bool PreferencesStore::contains(const QString& key) const
{
    return values_.contains(toJsonString(key));
}

QFuture<bool> PreferencesStore::setString(const QString& key, const QString& value)
{
    values_[toJsonString(key)] = toJsonString(value);
    return changed();
}

QFuture<bool> PreferencesStore::setBool(const QString& key, bool value)
{
    values_[toJsonString(key)] = value;
    return changed();
}

QFuture<bool> PreferencesStore::remove(const QString& key)
{
    values_.erase(toJsonString(key));
    return changed();
}

QFuture<bool> PreferencesStore::clear()
{
    values_ = OrderedJson::object();
    return changed();
}

QFuture<bool> PreferencesStore::changed()
{
    if (!pending_) {
        pending_ = std::make_shared<QPromise<bool>>();
        pending_->start();
        // After the event that made the change: the changes of one key press
        // or click, however many, become one write.
        QMetaObject::invokeMethod(this, &PreferencesStore::startWrite, Qt::QueuedConnection);
    }
    return pending_->future();
}

void PreferencesStore::startWrite()
{
    // A newer snapshot waits for the write in flight, so it never lands
    // before an older one; the write's end starts it.
    if (!pending_ || inFlight_) {
        return;
    }
    const QByteArray text = dumpJsonPretty(values_) + '\n';
    const quint64 number = ++writesStarted_;
    // The global pool, as for other blocking file work; the job owns its values.
    QFuture<QString> error = QtConcurrent::run([path = filePath_, text] { return writeFile(path, text); });
    inFlight_ = InFlightWrite{.number = number, .error = error, .promise = std::exchange(pending_, nullptr)};
    runDetached(awaitWrite(this, guard_.token(), number, std::move(error)), QStringLiteral("preferences write"));
}

QCoro::Task<> PreferencesStore::awaitWrite(PreferencesStore* store, LifetimeToken alive, quint64 number,
                                           QFuture<QString> error)
{
    co_await error;
    if (alive) {
        store->finishWrite(number);
    }
}

void PreferencesStore::finishWrite(quint64 number)
{
    // A flush may have settled this write already.
    if (!inFlight_ || inFlight_->number != number) {
        return;
    }
    completeInFlight();
    startWrite();
}

bool PreferencesStore::completeInFlight()
{
    InFlightWrite write = std::move(*inFlight_);
    inFlight_.reset();
    return complete(write.promise.get(), write.error.result());
}

bool PreferencesStore::complete(QPromise<bool>* promise, const QString& error)
{
    lastWriteFailed_ = !error.isEmpty();
    if (lastWriteFailed_) {
        logWarning(error);
    }
    if (promise) {
        promise->addResult(!lastWriteFailed_);
        promise->finish();
    }
    return !lastWriteFailed_;
}

bool PreferencesStore::flush()
{
    if (inFlight_) {
        inFlight_->error.waitForFinished();
        completeInFlight();
    }
    // Each write holds every value, so writing again also mends a failed one.
    if (pending_ || lastWriteFailed_) {
        const std::shared_ptr<QPromise<bool>> promise = std::exchange(pending_, nullptr);
        complete(promise.get(), writeFile(filePath_, dumpJsonPretty(values_) + '\n'));
    }
    return !lastWriteFailed_;
}

void whenUnsaved(QFuture<bool> written, QObject* context, std::function<void()> onUnsaved)
{
    runDetached(reportUnsaved(std::move(written), QPointer<QObject>(context), std::move(onUnsaved)),
                QStringLiteral("preferences write"));
}

}  // namespace corvane
