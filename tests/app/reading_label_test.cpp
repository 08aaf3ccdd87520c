// The reading labels paint their texts from the font's glyphs; on screen they must not differ
// from a QLabel by a single pixel, whatever reading or count they show.

#include "app/controls.h"
#include "files/reading_text.h"
#include "link/sensor_frame.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vesta::app {
namespace {

// The two kinds of reading label the window has, as it builds them.
struct LabelKind {
    const char* name;
    QFont font;
    QRect geometry;
    Qt::Alignment alignment;
    QColor colour;
};

// A default QColor() gives no colour of its own, so only the second row asks for one. The last row
// adds left alignment to the right and centred ones.
std::vector<LabelKind> windowKinds() {
    return {
        {"LTemp", timesFont(), twipsRect(960, 480, 735, 255), Qt::AlignRight | Qt::AlignTop,
         QColor()},
        {"LTemp(3)", timesFont(), twipsRect(960, 1200, 735, 255), Qt::AlignRight | Qt::AlignTop,
         QColor(255, 128, 0)},
        {"LNPCK", sansFont(), twipsRect(1440, 360, 615, 255), Qt::AlignHCenter | Qt::AlignTop,
         QColor()},
        {"left", sansFont(), twipsRect(0, 0, 615, 255), Qt::AlignLeft | Qt::AlignTop, QColor()},
    };
}

// Every text the receiver can give a reading label: each converter count of both sensor types
// with both separators, and frame counts of every length up to seven digits.
QStringList readingTexts() {
    QStringList texts;
    const link::ChannelType lm35{true, false};
    const link::ChannelType lm335{false, true};
    for (int count = 0; count < 65536; count += count < 1100 ? 1 : 97) {
        for (const link::ChannelType type : {lm35, lm335}) {
            const auto celsius = link::decodeReading(static_cast<std::uint16_t>(count), type);
            if (!celsius)
                continue;
            texts << QString::fromStdString(files::temperatureText(*celsius, "."));
            if (count % 7 == 0)
                texts << QString::fromStdString(files::temperatureText(*celsius, ","));
        }
    }
    for (int n = 0; n < 20000; n += 3)
        texts << QString::number(n);
    for (int n = 99990; n < 100010; ++n)
        texts << QString::number(n);
    texts << QStringLiteral("999999") << QStringLiteral("1000000") << QStringLiteral("-0.00");
    return texts;
}

// Holds a plain QLabel and a ReadingLabel built with the same parent, geometry, alignment, colour
// and font, so that any difference between their pictures comes from the painting. A test calls
// make() first and then sameFor() for each text.
class ReadingLabelTest : public ::testing::Test {
protected:
    // Each call replaces the parent, and the child labels go with it, so pointers kept from an
    // earlier call must not be used afterwards.
    void make(const LabelKind& kind) {
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(200, 100);
        m_plain = makeLabel(m_parent.get(), QString(), kind.geometry, kind.alignment, kind.colour);
        m_reading = static_cast<ReadingLabel*>(makeReadingLabel(
            m_parent.get(), QString(), kind.geometry, kind.alignment, kind.colour));
        for (QLabel* label : {m_plain, static_cast<QLabel*>(m_reading)})
            label->setFont(kind.font);
    }

    // Filling first matters: a new QImage has undefined contents, and pixels a label leaves
    // unpainted would differ at random. With the fill they stay magenta in both pictures.
    static QImage picture(QLabel* label) {
        QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        label->render(&image);
        return image;
    }

    // Both labels show TEXT; true when they look the same.
    bool sameFor(const QString& text) {
        m_plain->setText(text);
        m_reading->setText(text);
        return picture(m_plain) == picture(m_reading);
    }

    std::unique_ptr<QWidget> m_parent;
    QLabel* m_plain = nullptr;
    ReadingLabel* m_reading = nullptr;
};

TEST_F(ReadingLabelTest, EveryReadingAndCountLooksAsInAPlainLabel) {
    const QStringList texts = readingTexts();
    for (const LabelKind& kind : windowKinds()) {
        make(kind);
        m_reading->setText(QStringLiteral("23.45"));
#ifdef _WIN32
        // Tahoma, which stands in for the sans face under Wine, is laid out otherwise than its
        // kerned advances place it, so those labels take the style's plain-text call; this says
        // when that changes.
        if (kind.font.family() != timesFont().family())
            EXPECT_FALSE(m_reading->paintsFromGlyphs()) << kind.name;
        else
            ASSERT_TRUE(m_reading->paintsFromGlyphs()) << kind.name;
#else
        // Otherwise the comparison below would only compare QLabel with itself.
        ASSERT_TRUE(m_reading->paintsFromGlyphs()) << kind.name;
#endif
        int differing = 0;
        for (const QString& text : texts) {
            if (!sameFor(text)) {
                ADD_FAILURE() << kind.name << " shows \"" << text.toStdString()
                              << "\" otherwise than a QLabel";
                if (++differing == 5)
                    break;
            }
        }
    }
}

TEST_F(ReadingLabelTest, OtherTextsAndSettingsArePaintedByQLabel) {
    struct Case {
        const char* what;
        QString text;
        std::function<void(QLabel*)> setUp;
    };
    const std::vector<Case> cases = {
        {"letters", QStringLiteral("Label1"), [](QLabel*) {}},
        {"a blank", QStringLiteral("1 2"), [](QLabel*) {}},
        {"wider than the label", QStringLiteral("12345678901234.50"), [](QLabel*) {}},
        {"markup", QStringLiteral("<b>12</b>"), [](QLabel*) {}},
        {"a mnemonic", QStringLiteral("&12"), [](QLabel*) {}},
        {"disabled", QStringLiteral("12.50"), [](QLabel* l) { l->setEnabled(false); }},
        {"framed", QStringLiteral("12.50"), [](QLabel* l) { l->setFrameStyle(QFrame::Box); }},
        {"margin", QStringLiteral("12.50"), [](QLabel* l) { l->setMargin(2); }},
        {"indent", QStringLiteral("12.50"), [](QLabel* l) { l->setIndent(4); }},
        {"centred down", QStringLiteral("12.50"),
         [](QLabel* l) { l->setAlignment(Qt::AlignCenter); }},
        {"rich text", QStringLiteral("12.50"), [](QLabel* l) { l->setTextFormat(Qt::RichText); }},
        {"selectable", QStringLiteral("12.50"),
         [](QLabel* l) { l->setTextInteractionFlags(Qt::TextSelectableByMouse); }},
    };
    for (const Case& c : cases) {
        make(windowKinds()[0]);
        c.setUp(m_plain);
        c.setUp(m_reading);
        EXPECT_TRUE(sameFor(c.text)) << c.what;
        EXPECT_FALSE(m_reading->paintsFromGlyphs()) << c.what;
    }
}

// The first comparison paints with the old font, so anything kept from it would show up as a
// difference after the change. "1111.11" then uses only characters already painted in "21.50", in
// a longer text.
TEST_F(ReadingLabelTest, ANewFontIsLookedUpAgain) {
    make(windowKinds()[0]);
    ASSERT_TRUE(sameFor(QStringLiteral("21.50")));
    for (QLabel* label : {m_plain, static_cast<QLabel*>(m_reading)})
        label->setFont(timesFont(14.25, true));
    EXPECT_TRUE(sameFor(QStringLiteral("21.50")));
    EXPECT_TRUE(sameFor(QStringLiteral("1111.11")));
}

// The label keeps its colours from paint to paint; they must still follow a new palette, and an
// inactive window's colours where the palette gives it other ones.
TEST_F(ReadingLabelTest, ColoursFollowThePaletteAndTheWindowsActivation) {
    make(windowKinds()[0]);
    QWidget other;
    other.resize(50, 50);
    m_parent->show();
    other.show();
    const auto activate = [this, &other](bool ours) {
        QApplication::setActiveWindow(ours ? m_parent.get() : &other);
        return m_parent->isActiveWindow() == ours;
    };
    const auto setPalette = [this](QColor activeText, QColor inactiveText, QColor inactiveFace) {
        for (QLabel* label : {m_plain, static_cast<QLabel*>(m_reading)}) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::Active, QPalette::ButtonText, activeText);
            palette.setColor(QPalette::Inactive, QPalette::ButtonText, inactiveText);
            palette.setColor(QPalette::Active, QPalette::Button, Qt::white);
            palette.setColor(QPalette::Inactive, QPalette::Button, inactiveFace);
            label->setPalette(palette);
        }
    };
    const QString text = QStringLiteral("21.50");
    ASSERT_TRUE(activate(false));
    ASSERT_TRUE(sameFor(text));
    ASSERT_TRUE(m_reading->paintsFromGlyphs());

    // One palette for both states, then another after the label has painted with the first.
    setPalette(Qt::red, Qt::red, Qt::white);
    EXPECT_TRUE(sameFor(text));
    const QImage red = picture(m_reading);
    setPalette(Qt::blue, Qt::blue, Qt::white);
    EXPECT_TRUE(sameFor(text));
    EXPECT_NE(picture(m_reading), red);

    // Colours that differ between the two states, the window inactive, active, inactive again.
    setPalette(Qt::red, Qt::blue, Qt::yellow);
    EXPECT_TRUE(sameFor(text));
    const QImage inactive = picture(m_reading);
    ASSERT_TRUE(activate(true));
    EXPECT_TRUE(sameFor(text));
    EXPECT_NE(picture(m_reading), inactive);
    ASSERT_TRUE(activate(false));
    EXPECT_EQ(picture(m_reading), inactive);
}

} // namespace
} // namespace vesta::app
