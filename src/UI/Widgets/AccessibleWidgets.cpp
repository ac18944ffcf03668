/*
 * Gives screen readers an interface for two self-painted widgets. A factory registered with
 * QAccessible once per process maps RVSlider to a slider whose value is its position in whole
 * percent, and ClickableLabel to a button with a press action. Every other class name gets
 * nullptr, which leaves it to Qt's own interfaces.
 */
#include "AccessibleWidgets.h"

#include <QAccessibleWidget>

#include "UI/Widgets/ClickableLabel.h"
#include "UI/Widgets/RVSlider.h"

namespace {

constexpr double kPercent = 100.0;

class AccessibleSlider : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleSlider(RVSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // Returning this for ValueInterface is what lets assistive tools read and set the value; every
    // other interface type goes to the base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        // The value text is the rounded percentage with a percent sign: a position of 0.374 reads
        // "37%".
        if (kind == QAccessible::Value) return QStringLiteral("%1%").arg(percent());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return percent(); }
    void setCurrentValue(const QVariant& value) override {
        // The percentage is scaled back to 0..1 and applied as a user change: 50 becomes 0.5.
        slider()->setValueByUser(float(value.toDouble() / kPercent));
    }
    QVariant maximumValue() const override { return int(kPercent); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    RVSlider* slider() const { return static_cast<RVSlider*>(widget()); }
    int percent() const { return qRound(slider()->currentValue() * kPercent); }
};

class AccessiblePressable : public QAccessibleWidget {
public:
    explicit AccessiblePressable(ClickableLabel* label)
        : QAccessibleWidget(label, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // The single press action emits clicked, the same signal that a mouse click or key press
        // gives.
        if (action == pressAction()) emit static_cast<ClickableLabel*>(widget())->clicked();
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("RVSlider"))
        return new AccessibleSlider(static_cast<RVSlider*>(object));
    if (className == QLatin1String("ClickableLabel"))
        return new AccessiblePressable(static_cast<ClickableLabel*>(object));
    return nullptr;
}

}  // namespace

namespace AccessibleWidgets {

void install() {
    // The static's initialiser runs only once, so the repeated calls made for each new widget
    // register the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

}  // namespace AccessibleWidgets
