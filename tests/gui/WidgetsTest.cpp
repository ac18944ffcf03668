// The image-state controls: pictures by state, the slider's values and
// reports, its knob's pictures.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QEnterEvent>
#include <QMouseEvent>

#include "UI/Widgets/RVButton.h"
#include "UI/Widgets/RVSlider.h"

namespace {

// Delivers the event synchronously. Enter uses the same point as local, scene and global position,
// and Leave carries no position. A mouse event is caused by the left button and holds it, except
// on release, where no button is held any more, as Qt reports it.
void send(QWidget& widget, QEvent::Type type, QPointF at = {5, 5}) {
    if (type == QEvent::Enter) {
        QEnterEvent event(at, at, at);
        QCoreApplication::sendEvent(&widget, &event);
    } else if (type == QEvent::Leave) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    } else {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    }
}

}  // namespace

// Pictures are named by the image name plus a state suffix: up, hover or down.
TEST(Widgets, AnImageButtonFollowsThePointerUnlessDisabledOrFixed) {
    RVButton button(QStringLiteral("play"));
    button.resize(28, 28);
    EXPECT_EQ(button.currentPicture(), QStringLiteral("play_up"));
    send(button, QEvent::Enter);
    EXPECT_EQ(button.currentPicture(), QStringLiteral("play_hover"));
    send(button, QEvent::MouseButtonPress);
    EXPECT_EQ(button.currentPicture(), QStringLiteral("play_down"));
    send(button, QEvent::MouseButtonRelease);
    EXPECT_EQ(button.currentPicture(), QStringLiteral("play_hover"));
    send(button, QEvent::Leave);
    EXPECT_EQ(button.currentPicture(), QStringLiteral("play_up"));

    // While the button is disabled the pointer leaves the picture alone.
    button.setEnabled(false);
    send(button, QEvent::Enter);
    EXPECT_EQ(button.currentPicture(), QStringLiteral("play_up"));
    button.setEnabled(true);

    // A picture set directly stays fixed and the pointer no longer changes it; naming an image set
    // again resumes following, here with the hover state because the pointer is still inside.
    button.updateButtonImage(QStringLiteral("pause_up"));
    send(button, QEvent::Enter);
    EXPECT_EQ(button.currentPicture(), QStringLiteral("pause_up"));
    button.setImageName(QStringLiteral("next"));
    EXPECT_EQ(button.currentPicture(), QStringLiteral("next_hover"));
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);  // Tab reaches it, a click leaves the focus
}

TEST(Widgets, TheSliderReportsOnReleaseOrWhileDraggingAndIgnoresThePlayerWhileHeld) {
    RVSlider slider;
    slider.resize(212, 20);
    // The value runs along x as (x − 6) / 200, so 56 gives 0.25, 106 gives 0.5 and 156 gives 0.75.
    slider.setSliderRadius(6);  // a track of 200 from x = 6
    QList<float> reported;
    QObject::connect(&slider, &RVSlider::valueChanged, [&](float value) { reported << value; });
    // Values beyond 1 are clamped to 1.
    slider.updatFloatValue(1.7F);
    EXPECT_EQ(slider.currentValue(), 1.0F);

    send(slider, QEvent::MouseButtonPress, {56, 10});
    slider.updatFloatValue(0.9F);  // held: the program's value is ignored
    // The press moves the knob to 0.25 at once but reports nothing yet.
    EXPECT_FLOAT_EQ(slider.currentValue(), 0.25F);
    send(slider, QEvent::MouseMove, {106, 10});
    send(slider, QEvent::MouseButtonRelease, {106, 10});
    EXPECT_EQ(reported, QList<float>{0.5F});  // once, on release

    // In continuous mode the press, the move and the release each report: 0 at x 6, 0.75 at x 156,
    // and x 500 clamped to 1.
    slider.setContinus(true);
    reported.clear();
    send(slider, QEvent::MouseButtonPress, {6, 10});
    send(slider, QEvent::MouseMove, {156, 10});
    send(slider, QEvent::MouseButtonRelease, {500, 10});  // beyond the end: 1
    EXPECT_EQ(reported, (QList<float>{0.0F, 0.75F, 1.0F}));
    // The progress value is clamped to 1 as well.
    slider.updateProgressValue(3.0F);
    EXPECT_EQ(slider.progressValue(), 1.0F);
}

TEST(Widgets, TheSliderKnobIsAPictureOfItsImageSet) {
    for (const char* set : {"phs", "hs"})
        for (const char* state : {"_up", "_hover", "_down"})
            EXPECT_TRUE(QFile::exists(imagePath(QLatin1String(set) + QLatin1String(state))))
                << set << state;

    RVSlider slider;
    slider.resize(212, 20);
    slider.setSliderRadius(6);
    EXPECT_EQ(slider.knobPicture(), QStringLiteral("hs_up"));  // before any set is named
    slider.setBtnImageName(QStringLiteral("phs"));
    // (106 − 6) / 200 gives 0.5.
    slider.updatFloatValue(0.5F);  // the knob's centre at x = 106
    struct Step {
        QEvent::Type event;
        QPointF at;
        const char* picture;
    };
    // Hover needs the pointer on the knob: x 104 lies within the 6 radius of the centre at 106,
    // while x 20 lies only over the track.
    const Step steps[] = {
        {QEvent::Enter, {20, 10}, "phs_up"},             // over the track, not the knob
        {QEvent::MouseMove, {104, 10}, "phs_hover"},     // onto the knob
        {QEvent::MouseButtonPress, {104, 10}, "phs_down"},
        {QEvent::MouseMove, {150, 10}, "phs_down"},      // dragged: still held
        {QEvent::MouseButtonRelease, {150, 10}, "phs_up"},
        {QEvent::Leave, {}, "phs_up"},
    };
    for (const Step& step : steps) {
        send(slider, step.event, step.at);
        EXPECT_EQ(slider.knobPicture(), QString::fromLatin1(step.picture)) << int(step.event);
    }

    // Once auto-hidden the knob has no picture until the pointer enters and none again after it
    // leaves.
    slider.setAutoHidden(true);  // shown only while the pointer is over the slider
    EXPECT_EQ(slider.knobPicture(), QString());
    send(slider, QEvent::Enter, {20, 10});
    EXPECT_EQ(slider.knobPicture(), QStringLiteral("phs_up"));
    send(slider, QEvent::Leave);
    EXPECT_EQ(slider.knobPicture(), QString());
}

TEST(Widgets, ARotatedSliderTakesItsPositionsUpTheY) {
    RVSlider slider;
    slider.setRotate(true);
    slider.resize(20, 212);
    slider.setSliderRadius(6);
    QList<float> reported;
    QObject::connect(&slider, &RVSlider::valueChanged, [&](float value) { reported << value; });
    send(slider, QEvent::MouseButtonPress, {500, 56});  // x plays no part
    send(slider, QEvent::MouseButtonRelease, {500, 56});
    // y 56 gives (56 − 6) / 200 = 0.25 along the 212-high rotated slider.
    EXPECT_EQ(reported, QList<float>{0.25F});
}
