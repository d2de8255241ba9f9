#include "platform/widgets/AdvGlowButton.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

QRgb rgbOf(TColor c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Channels within a small tolerance (gradients and anti-aliasing).
::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 6) {
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
        std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QColor(actual).name().toStdString() << " is not "
                                         << QColor(expected).name().toStdString();
}

enum class State { Normal, Hot, Down, Checked, Disabled };

TGlowFace& faceOf(TAdvGlowButton& b, State s) {
    switch (s) {
    case State::Hot:
        return b.Hot;
    case State::Down:
        return b.Down;
    case State::Checked:
        return b.Checked;
    case State::Disabled:
        return b.Disabled;
    default:
        return b.Normal;
    }
}

std::string stateName(const ::testing::TestParamInfo<State>& info) {
    static const char* const names[] = {"Normal", "Hot", "Down", "Checked", "Disabled"};
    return names[int(info.param)];
}

class GlowButtonFaces : public ::testing::TestWithParam<State> {};

// Each state paints its own face: the upper gradient starts at Color, the
// lower one ends at ColorMirrorTo, the rim is the border colour.
TEST_P(GlowButtonFaces, StatePaintsItsFace) {
    TAdvGlowButton button;
    button.resize(120, 80);
    // Distinct colours per face so that a wrong face shows.
    button.Normal = {0x102030, 0x102030, 0x405060, 0x405060, 0x000000};
    button.Hot = {0x20A020, 0x20A020, 0x108010, 0x108010, 0x000000};
    button.Down = {0xA02020, 0xA02020, 0x801010, 0x801010, 0x000000};
    button.Checked = {0x2020A0, 0x2020A0, 0x101080, 0x101080, 0x000000};
    button.Disabled = {0xC0C0C0, 0xC0C0C0, 0x909090, 0x909090, 0x000000};
    button.setCheckable(GetParam() == State::Checked);
    switch (GetParam()) {
    case State::Hot:
        button.setAttribute(Qt::WA_UnderMouse);
        break;
    case State::Down:
        button.setDown(true);
        break;
    case State::Checked:
        button.setChecked(true);
        break;
    case State::Disabled:
        button.setEnabled(false);
        break;
    default:
        break;
    }
    const TGlowFace& face = faceOf(button, GetParam());
    EXPECT_EQ(&button.currentFace(), &face);
    const QImage shot = button.grab().toImage();
    EXPECT_TRUE(near(shot.pixel(60, 3), rgbOf(face.Color)));
    EXPECT_TRUE(near(shot.pixel(60, 76), rgbOf(face.ColorMirrorTo)));
    EXPECT_TRUE(near(shot.pixel(60, 0), rgbOf(face.Border), 40));
}

INSTANTIATE_TEST_SUITE_P(States, GlowButtonFaces,
                         ::testing::Values(State::Normal, State::Hot, State::Down, State::Checked,
                                           State::Disabled),
                         stateName);

TEST(GlowButton, TallPictureShrinksToTheButtonKeepingItsProportions) {
    TAdvGlowButton button;
    button.resize(200, 66); // 50 pixels high inside the margins
    button.Normal = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    QImage picture(40, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    button.setPicture(picture);
    const QImage shot = button.grab().toImage();
    // 40 x 100 becomes 20 x 50, centred in its 40 pixel slot at the left
    // margin and centred vertically.
    for (QPoint red : {QPoint(28, 33), QPoint(19, 9), QPoint(36, 56)})
        EXPECT_TRUE(near(shot.pixel(red), qRgb(255, 0, 0))) << red.x() << ',' << red.y();
    for (QPoint white : {QPoint(12, 33), QPoint(42, 33), QPoint(28, 62), QPoint(28, 4)})
        EXPECT_TRUE(near(shot.pixel(white), qRgb(255, 255, 255))) << white.x() << ',' << white.y();
}

TEST(GlowButton, MouseSpaceAndEnterEachClickOnce) {
    TAdvGlowButton button;
    button.resize(100, 40);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    // A key click shows the button pressed for a moment, then clicks: the
    // moment runs late on a busy machine or in the sanitizer build.
    QTest::qWaitFor([&] { return clicks == 3; }, 5000);
    EXPECT_EQ(clicks, 3);
    button.setEnabled(false);
    QTest::keyClick(&button, Qt::Key_Enter);
    QTest::qWait(200);
    EXPECT_EQ(clicks, 3);
}

} // namespace
