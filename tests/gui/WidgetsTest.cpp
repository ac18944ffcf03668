// The image-state controls: pictures by state, the slider's values and
// reports, title colours, the animation's frames.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include "UI/Widgets/RVAnimatesView.h"
#include "UI/Widgets/RVButton.h"
#include "UI/Widgets/RVSlider.h"
#include "UI/Widgets/RVTitleButton.h"

namespace {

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

    button.setEnabled(false);
    send(button, QEvent::Enter);
    EXPECT_EQ(button.currentPicture(), QStringLiteral("play_up"));
    button.setEnabled(true);

    button.updateButtonImage(QStringLiteral("pause_up"));
    send(button, QEvent::Enter);
    EXPECT_EQ(button.currentPicture(), QStringLiteral("pause_up"));
    button.setImageName(QStringLiteral("next"));
    EXPECT_EQ(button.currentPicture(), QStringLiteral("next_hover"));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

TEST(Widgets, TheSliderReportsOnReleaseOrWhileDraggingAndIgnoresThePlayerWhileHeld) {
    RVSlider slider;
    slider.resize(212, 20);
    slider.setSliderRadius(6);  // a track of 200 from x = 6
    QList<float> reported;
    QObject::connect(&slider, &RVSlider::valueChanged, [&](float value) { reported << value; });
    slider.updatFloatValue(1.7F);
    EXPECT_EQ(slider.currentValue(), 1.0F);

    send(slider, QEvent::MouseButtonPress, {56, 10});
    slider.updatFloatValue(0.9F);  // held: the program's value is ignored
    EXPECT_FLOAT_EQ(slider.currentValue(), 0.25F);
    send(slider, QEvent::MouseMove, {106, 10});
    send(slider, QEvent::MouseButtonRelease, {106, 10});
    EXPECT_EQ(reported, QList<float>{0.5F});  // once, on release

    slider.setContinus(true);
    reported.clear();
    send(slider, QEvent::MouseButtonPress, {6, 10});
    send(slider, QEvent::MouseMove, {156, 10});
    send(slider, QEvent::MouseButtonRelease, {500, 10});  // beyond the end: 1
    EXPECT_EQ(reported, (QList<float>{0.0F, 0.75F, 1.0F}));
    slider.updateProgressValue(3.0F);
    EXPECT_EQ(slider.progressValue(), 1.0F);
}

TEST(Widgets, TitleColoursFollowTheStateAndTheLosslessMark) {
    RVTitleButton lossless;
    lossless.setTitle(QStringLiteral("无损"));
    EXPECT_EQ(lossless.titleColor(), QColor(250, 194, 34));
    lossless.updateTitleState(RVTitleButton::Hover);
    EXPECT_EQ(lossless.titleColor(), QColor(253, 200, 50));
    lossless.updateTitleState(7);  // not a state: nothing changes
    EXPECT_EQ(lossless.titleState(), RVTitleButton::Hover);
    lossless.setEnabled(false);
    EXPECT_EQ(lossless.titleColor(), QColor(130, 108, 42));

    RVTitleButton other;
    other.setTitle(QStringLiteral("标准"));
    EXPECT_EQ(other.titleColor(), QColor(153, 153, 153));
    other.updateTitleState(RVTitleButton::Pressed);
    EXPECT_EQ(other.titleColor(), QColor(221, 221, 221));
    other.setEnabled(false);
    EXPECT_EQ(other.titleColor(), QColor(133, 133, 137));
}

TEST(Widgets, TheAnimationShowsTenFramesInALoop) {
    RVAnimatesView view(QStringLiteral("wave"));
    EXPECT_TRUE(view.isHidden());
    view.setImageViewNotHidden();
    EXPECT_EQ(view.frame(), QStringLiteral("wave_0"));
    QStringList frames;
    for (int i = 0; i < 11; ++i) {
        view.tick();
        frames << view.frame();
    }
    EXPECT_EQ(frames.first(), QStringLiteral("wave_0"));
    EXPECT_EQ(frames[9], QStringLiteral("wave_9"));
    EXPECT_EQ(frames[10], QStringLiteral("wave_0"));
    view.setIsAnimates(false);
    EXPECT_TRUE(view.isHidden());
}
