/*
 * Turns a channel call with text and attachment paths into a single clipboard offer.
 * handleClipboardBundle checks the call and fills a PromptBundle from its argument map;
 * copyPromptBundle then clears the sink, gathers the formats the target asks for in one QMimeData
 * and passes it on through writeOrThrow. A refused write or an empty bundle surfaces as
 * ClipboardBundleError, which the handler turns into the error answer. Ownership of the data moves
 * to the sink with the write.
 */
#include "host/clipboard_bundle.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <optional>

namespace corvane::host {

namespace {

const QString kWriterMessage = QStringLiteral("The clipboard bundle could not be written.");

QList<QUrl> fileUrls(const QStringList& paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

// Goes back from the URLs to local paths, so this list keeps the same entries in the same order as
// the URL formats. Entries are joined without a trailing newline.
QByteArray filenameList(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        paths.append(url.toLocalFile());
    }
    return paths.join(QLatin1Char('\n')).toUtf8();
}

QByteArray gnomeCopiedFiles(const QList<QUrl>& urls)
{
    QByteArray copied = "copy";
    for (const QUrl& url : urls) {
        copied += '\n' + url.toEncoded();
    }
    return copied;
}

void addFileReferences(QMimeData& data, const QList<QUrl>& urls)
{
    data.setUrls(urls);
    data.setData(kGnomeCopiedFilesMimeType, gnomeCopiedFiles(urls));
}

// Decodes whatever image format Qt can read and encodes it again as PNG in memory. An unreadable
// file and a failed encoding both give nullopt, so the caller can simply try the next path.
std::optional<QByteArray> pngOf(const QString& path)
{
    QImage image(path);
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return png;
}

void writeOrThrow(ClipboardSink& sink, std::unique_ptr<QMimeData> data)
{
    if (!sink.write(std::move(data))) {
        throw ClipboardBundleError();
    }
}

// A missing key yields an invalid QVariant, so absent and wrongly typed values both take the
// fallback. An empty string is still a string and is kept: a target of "" does not become
// "codexCli".
QString stringArgument(const QVariantMap& arguments, const QString& key, const QString& fallback)
{
    const QVariant value = arguments.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

// All or nothing: a list such as ["/a", 3] gives an empty list, not ["/a"].
QStringList stringListArgument(const QVariantMap& arguments, const QString& key)
{
    const QVariant value = arguments.value(key);
    if (value.typeId() != QMetaType::QVariantList) {
        return {};
    }
    QStringList strings;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString) {
            return {};
        }
        strings.append(item.toString());
    }
    return strings;
}

}  // namespace

ClipboardBundleError::ClipboardBundleError() : std::runtime_error(kWriterMessage.toStdString()) {}

void SystemClipboardSink::clear()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
    }
}

bool SystemClipboardSink::write(std::unique_ptr<QMimeData> data)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || data == nullptr) {
        return false;
    }
    // Read before release(), because from setMimeData on the clipboard owns the object.
    const QStringList formats = data->formats();
    clipboard->setMimeData(data.release());
    // The clipboard keeps no error of its own: it took the content when it
    // now offers what was written.
    const QMimeData* now = clipboard->mimeData();
    return now != nullptr && !formats.isEmpty() && now->formats() == formats;
}

void copyPromptBundle(const PromptBundle& bundle, ClipboardSink& sink)
{
    sink.clear();
    QList<QUrl> urls = fileUrls(bundle.imagePaths);
    urls.append(fileUrls(bundle.filePaths));

    auto data = std::make_unique<QMimeData>();
    if (urls.isEmpty()) {
        if (bundle.text.isEmpty()) {
            // Raised after the clear above, so an empty bundle also costs the previous clipboard
            // content.
            throw ClipboardBundleError();
        }
        data->setText(bundle.text);
        writeOrThrow(sink, std::move(data));
        return;
    }

    if (bundle.target == QLatin1String("codexCli")) {
        addFileReferences(*data, urls);
        data->setData(kFilenameListMimeType, filenameList(urls));
        if (!bundle.text.isEmpty()) {
            data->setText(bundle.text);
        }
    } else if (bundle.target == QLatin1String("codexWeb")) {
        data->setData(kGnomeCopiedFilesMimeType, gnomeCopiedFiles(urls));
        data->setData(kFilenameListMimeType, filenameList(urls));
        // One offer carries one image; the first that loads stands for all.
        for (const QString& path : bundle.imagePaths) {
            if (auto png = pngOf(path)) {
                data->setData(QStringLiteral("image/png"), *png);
                break;
            }
        }
    } else {
        data->setData(kFilenameListMimeType, filenameList(urls));
        if (!bundle.text.isEmpty()) {
            data->setText(bundle.text);
        }
    }
    writeOrThrow(sink, std::move(data));
}

void handleClipboardBundle(ClipboardSink& sink, const MethodCall& call, MethodResult& result)
{
    if (call.method != QLatin1String("copyPromptBundle")) {
        result.notImplemented();
        return;
    }
    // An unknown method has been answered by now, so this error concerns copyPromptBundle alone.
    if (call.arguments.typeId() != QMetaType::QVariantMap) {
        result.error(QStringLiteral("invalid_arguments"),
                     QStringLiteral("Missing clipboard bundle arguments."));
        return;
    }
    const QVariantMap arguments = call.arguments.toMap();
    PromptBundle bundle;
    // Missing fields do not fail the call. With only a text of "hi", both path lists are empty and
    // the bundle is written as plain text.
    bundle.text = stringArgument(arguments, QStringLiteral("text"), QString());
    bundle.imagePaths = stringListArgument(arguments, QStringLiteral("imagePaths"));
    bundle.filePaths = stringListArgument(arguments, QStringLiteral("filePaths"));
    bundle.target = stringArgument(arguments, QStringLiteral("target"), QStringLiteral("codexCli"));
    try {
        copyPromptBundle(bundle, sink);
    } catch (const std::exception& error) {
        result.error(QStringLiteral("clipboard_copy_failed"), QString::fromStdString(error.what()));
        return;
    }
    result.success();
}

}  // namespace corvane::host
