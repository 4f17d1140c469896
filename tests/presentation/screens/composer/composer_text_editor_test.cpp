// The composer text editor loaded offscreen over a real text model: typing,
// selecting and composing reach the model; the model's text, selection and
// highlights reach the area and are painted into its document.
#include "application/services/composer_text_controller.h"
#include "presentation/shortcuts/workspace_shortcut_router.h"
#include "presentation/screens/composer/composer_text_binding.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtQuick/QQuickTextDocument>
#include <QtTest/QTest>

#include <ostream>

using namespace corvane;
using corvane::testing::LoadedView;

namespace {

const QByteArray harness = R"(
import QtQuick
import Corvane.App

Item {
    id: root
    width: 420
    height: 220
    required property ComposerTextController controller
    required property WorkspaceShortcutRouter router
    ComposerTextEditor {
        objectName: "area"
        anchors.fill: parent
        controller: root.controller
        shortcutRouter: root.router
        font.family: "monospace"
        font.pixelSize: 16
        color: "black"
    }
}
)";

struct Format {
    int start;
    int length;
    QRgb background;  // 0: none
    bool underline;
    bool operator==(const Format& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const Format& f)
{
    return out << "{" << f.start << "," << f.length << ",#" << std::hex << f.background << std::dec << ","
               << f.underline << "}";
}

class ComposerTextEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.setText(QStringLiteral("hello world"));
        view = LoadedView::loadInline(harness, {{"controller", QVariant::fromValue<QObject*>(&controller)},
                                                {"router", QVariant::fromValue<QObject*>(&router)}});
        ASSERT_TRUE(view && view->root());
        area = view->require(QStringLiteral("area"));
        ASSERT_NE(area, nullptr);
    }

    QString areaText() const { return area->property("text").toString(); }
    int prop(const char* name) const { return area->property(name).toInt(); }
    void select(int from, int to) { QMetaObject::invokeMethod(area, "select", Q_ARG(int, from), Q_ARG(int, to)); }
    QTextDocument* document() const
    {
        return qobject_cast<QQuickTextDocument*>(area->property("textDocument").value<QObject*>())->textDocument();
    }
    // The formats the text layout of block n paints (background, underline).
    std::vector<Format> formats(int n) const
    {
        std::vector<Format> result;
        for (const QTextLayout::FormatRange& range : document()->findBlockByNumber(n).layout()->formats()) {
            const QBrush brush = range.format.background();
            result.push_back({range.start, range.length, brush.style() == Qt::NoBrush ? 0u : brush.color().rgba(),
                              range.format.fontUnderline()});
        }
        std::sort(result.begin(), result.end(), [](const Format& a, const Format& b) { return a.start < b.start; });
        return result;
    }
    QRectF charRect(int position) const
    {
        QRectF rect;
        QMetaObject::invokeMethod(area, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
        return area->mapRectToScene(rect);
    }
    void sendInputMethod(const QString& preedit, const QString& commit = QString())
    {
        QList<QInputMethodEvent::Attribute> attributes;
        if (!preedit.isEmpty()) {
            QTextCharFormat underline;
            underline.setFontUnderline(true);
            attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, int(preedit.size()), underline);
        }
        QInputMethodEvent event(preedit, attributes);
        if (!commit.isEmpty()) {
            event.setCommitString(commit);
        }
        QCoreApplication::sendEvent(area, &event);
    }

    ComposerTextController controller;
    WorkspaceShortcutRouter router;
    std::unique_ptr<LoadedView> view;
    QQuickItem* area = nullptr;
};

const QRgb match = 0xC9FFF0A8;
const QRgb activeModified = 0xD7FF9F43;

}  // namespace

TEST_F(ComposerTextEditorTest, TextAndSelectionFollowBothWays)
{
    // The model's text is there when the area appears.
    EXPECT_EQ(areaText(), QStringLiteral("hello world"));
    EXPECT_EQ(prop("cursorPosition"), 11);

    view->type(area, QStringLiteral("!"));
    EXPECT_EQ(controller.text(), QStringLiteral("hello world!"));
    EXPECT_EQ(controller.value().selection, TextSelection::collapsed(12));

    // A selection made in the area keeps its direction in the model.
    select(0, 5);
    EXPECT_EQ(controller.value().selection, (TextSelection{0, 5, false}));
    select(5, 0);
    EXPECT_EQ(controller.value().selection, (TextSelection{5, 0, false}));
    QTest::keyClick(&view->window(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(controller.value().selection, (TextSelection{5, 1, false}));

    // The model's value reaches the area: text, then a backwards selection.
    controller.setValue({QStringLiteral("first\nsecond"), {8, 2, false}, TextRange::empty()});
    EXPECT_EQ(areaText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(prop("selectionStart"), 2);
    EXPECT_EQ(prop("selectionEnd"), 8);
    EXPECT_EQ(prop("cursorPosition"), 2);
    controller.moveCaretTo(100);
    EXPECT_EQ(prop("cursorPosition"), 12);
    EXPECT_EQ(prop("selectionStart"), prop("selectionEnd"));

    // Typing after a change from the model edits the model's text.
    view->type(area, QStringLiteral("s"));
    EXPECT_EQ(controller.text(), QStringLiteral("first\nseconds"));
}

TEST_F(ComposerTextEditorTest, HighlightsArePaintedIntoTheBlocksTheyCross)
{
    controller.setText(QStringLiteral("abc de fghij"));
    controller.setSearchHighlights({{0, 3}, {7, 11}}, 1, {false, true});
    EXPECT_EQ(formats(0), (std::vector<Format>{{0, 3, match, false}, {7, 4, activeModified, false}}));

    // What a person sees: the highlight's colour behind 'b', none behind 'e'.
    const QImage image = view->grab();
    auto tinted = [&image](const QRectF& rect) {
        const QRect pixels = rect.toAlignedRect().intersected(image.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // 0xC9FFF0A8 over white.
                if (std::abs(c.red() - 255) < 8 && std::abs(c.green() - 243) < 8 && std::abs(c.blue() - 186) < 8) {
                    return true;
                }
            }
        }
        return false;
    };
    QRectF b = charRect(1);
    b.setRight(charRect(2).left());
    QRectF e = charRect(5);
    e.setRight(charRect(6).left());
    EXPECT_TRUE(tinted(b));
    EXPECT_FALSE(tinted(e));

    // Ranges past the end are clamped; a range over a line feed is cut per block.
    controller.setValue({QStringLiteral("one\ntwo three"), TextSelection::collapsed(0), TextRange::empty()});
    controller.setSearchHighlights({{2, 6}, {12, 40}, {50, 60}}, std::nullopt, {});
    EXPECT_EQ(formats(0), (std::vector<Format>{{2, 1, match, false}}));
    EXPECT_EQ(formats(1), (std::vector<Format>{{0, 2, match, false}, {8, 1, match, false}}));

    // Typing keeps painting the highlights the model holds.
    area->forceActiveFocus();
    controller.moveCaretTo(0);
    view->type(area, QStringLiteral("x"));
    EXPECT_EQ(controller.text(), QStringLiteral("xone\ntwo three"));
    EXPECT_EQ(formats(0), (std::vector<Format>{{2, 2, match, false}}));

    controller.setSearchHighlights({}, std::nullopt, {});
    EXPECT_TRUE(formats(0).empty());
    EXPECT_TRUE(formats(1).empty());
}

TEST_F(ComposerTextEditorTest, ComposingTextIsPartOfTheModelAndKeepsItsHighlight)
{
    controller.setValue({QStringLiteral("abc de fghij"), TextSelection::collapsed(9), TextRange::empty()});
    area->forceActiveFocus();
    ASSERT_EQ(prop("cursorPosition"), 9);

    sendInputMethod(QStringLiteral("xy"));
    EXPECT_EQ(controller.text(), QStringLiteral("abc de fgxyhij"));
    EXPECT_EQ(controller.value().composing, (TextRange{9, 11}));
    EXPECT_EQ(areaText(), QStringLiteral("abc de fghij"));  // the document holds committed text only

    // The composed word is highlighted: the background runs under the
    // composing text, which the input method's format underlines.
    controller.setSearchHighlights({{7, 14}}, std::nullopt, {});
    bool background = false;
    bool underlined = false;
    for (const Format& f : formats(0)) {
        background = background || (f.background == match && f.start <= 7 && f.start + f.length >= 14);
        underlined = underlined || (f.underline && f.start <= 9 && f.start + f.length >= 11);
    }
    EXPECT_TRUE(background);
    EXPECT_TRUE(underlined);

    sendInputMethod(QString(), QStringLiteral("XY"));
    EXPECT_EQ(areaText(), QStringLiteral("abc de fgXYhij"));
    EXPECT_EQ(controller.text(), QStringLiteral("abc de fgXYhij"));
    EXPECT_TRUE(controller.value().composing.isEmptyRange());
    EXPECT_EQ(controller.value().selection, TextSelection::collapsed(11));

    // A composing range the model holds itself is underlined in the document.
    controller.setSearchHighlights({}, std::nullopt, {});
    controller.setComposing({0, 3});
    EXPECT_EQ(formats(0), (std::vector<Format>{{0, 3, 0u, true}}));
}

TEST_F(ComposerTextEditorTest, TabsStopEveryFourColumns)
{
    controller.setText(QStringLiteral("a\tbc\td\n\tz"));
    const qreal space = QFontMetricsF(area->property("font").value<QFont>()).horizontalAdvance(QLatin1Char(' '));
    const qreal origin = charRect(0).left();
    EXPECT_NEAR(charRect(2).left() - origin, 4 * space, 1.0);  // 'b' after the tab at column 1
    EXPECT_NEAR(charRect(5).left() - origin, 8 * space, 1.0);  // 'd' after the tab at column 6
    EXPECT_NEAR(charRect(8).left() - origin, 4 * space, 1.0);  // a new line starts at column 0
}

TEST_F(ComposerTextEditorTest, TheAreaRunsTheComposerShortcutsOfItsRouter)
{
    EXPECT_FALSE(router.composerHasFocus());
    area->forceActiveFocus();
    EXPECT_TRUE(router.composerHasFocus());
}
