// The composer's text field on a 10,000-character prompt, offscreen: a key
// press to its painted frame (median and p95) beside a bare TextArea that
// holds the same text, and Tab on 1,000 selected lines (the new text alone,
// and through the field to the painted frame). Prints figures; asserts
// nothing.
#include "app/qml_modules.h"
#include "application/services/composer_text_controller.h"
#include "presentation/screens/composer/composer_text_editing.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvane;

namespace {

const char kEditor[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Corvane.App
Flickable {
    id: root
    width: 900; height: 420
    required property ComposerTextController controller
    clip: true
    TextArea.flickable: ComposerTextEditor {
        objectName: "field"
        controller: root.controller
        font: AppFonts.composer(14)
    }
}
)";

const char kBare[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Corvane.App
Flickable {
    id: root
    width: 900; height: 420
    required property string initialText
    clip: true
    TextArea.flickable: TextArea {
        objectName: "field"
        text: root.initialText
        wrapMode: TextEdit.Wrap
        font: AppFonts.composer(14)
    }
}
)";

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

QString promptText(int characters)
{
    QString text;
    const QString line = QStringLiteral("Refactor the parser so that every token keeps its source span and tests.\n");
    while (text.size() < characters) {
        text += line;
    }
    return text.left(characters);
}

class Window {
public:
    Window(const char* source, const QVariantMap& properties)
    {
        addAppQmlModule(*view_.engine());
        QObject::connect(&view_, &QQuickWindow::frameSwapped, &view_, [this] { ++frames_; });
        view_.setInitialProperties(properties);
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("view%1.qml").arg(++count_));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(source);
        file.close();
        view_.setSource(QUrl::fromLocalFile(path));
        view_.resize(900, 420);
        view_.show();
        waitFrame();
        field_ = findField(view_.rootObject());
        field_->forceActiveFocus();
        waitFrame();
    }
    static QQuickItem* findField(QQuickItem* item)
    {
        if (!item) {
            return nullptr;
        }
        if (item->objectName() == QLatin1String("field")) {
            return item;
        }
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = findField(child)) {
                return found;
            }
        }
        return nullptr;
    }
    void waitFrame()
    {
        const int before = frames_;
        view_.requestUpdate();
        QElapsedTimer guard;
        guard.start();
        while (frames_ == before && guard.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Key press to the frame that shows it, in ms.
    double press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QElapsedTimer t;
        t.start();
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(&view_, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(&view_, &up);
        waitFrame();
        return ms(t.nsecsElapsed());
    }
    QQuickItem* field() const { return field_; }
    QQuickView& view() { return view_; }

private:
    QQuickView view_;
    QQuickItem* field_ = nullptr;
    int frames_ = 0;
    static inline int count_ = 0;
};

void report(const char* name, const std::vector<double>& samples)
{
    std::printf("%-44s median %7.2f ms  p95 %7.2f ms  (n=%zu)\n", name, percentile(samples, 0.5),
                percentile(samples, 0.95), samples.size());
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString text = promptText(10000);
    const int presses = 200;

    ComposerTextController controller;
    controller.setText(text);
    Window editor(kEditor, {{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
    Window bare(kBare, {{QStringLiteral("initialText"), text}});
    if (!editor.field() || !bare.field()) {
        std::fprintf(stderr, "the views did not load\n");
        return 1;
    }
    std::vector<double> composerKeys;
    std::vector<double> bareKeys;
    for (int i = 0; i < presses; ++i) {
        composerKeys.push_back(editor.press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        bareKeys.push_back(bare.press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    }
    std::printf("A key press to its painted frame, 10,000 characters:\n");
    report("composer text editor", composerKeys);
    report("bare TextArea", bareKeys);
    std::printf("ratio of medians %.2f\n\n", percentile(composerKeys, 0.5) / percentile(bareKeys, 0.5));

    // Tab on 1,000 selected lines.
    QString lines;
    for (int i = 0; i < 1000; ++i) {
        lines += QStringLiteral("line %1 of the selected block\n").arg(i);
    }
    ComposerValue all{lines, {0, lines.size(), false}, TextRange::empty()};
    std::vector<double> pure;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        const ComposerValue next = composerIndent(all);
        pure.push_back(ms(t.nsecsElapsed()));
        if (next.text.size() != lines.size() + 1000) {
            return 1;
        }
    }
    std::vector<double> painted;
    int edits = 0;
    QObject::connect(&controller, &ComposerTextController::changed, &controller, [&edits] { ++edits; });
    for (int i = 0; i < 20; ++i) {
        controller.setValue(all);
        editor.waitFrame();
        edits = 0;
        painted.push_back(editor.press(Qt::Key_Tab));
        if (edits != 1) {
            std::fprintf(stderr, "Tab made %d changes\n", edits);
        }
    }
    std::printf("Tab on 1,000 selected lines:\n");
    report("new text (composerIndent)", pure);
    report("key press to painted frame", painted);
    std::printf("changes of the text model per Tab: %d\n", edits);
    return 0;
}
