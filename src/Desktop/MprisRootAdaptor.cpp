/*
 * Forwards Raise and Quit to the environment's callbacks, and does nothing when a callback is
 * empty.
 */
#include "MprisRootAdaptor.h"

MprisRootAdaptor::MprisRootAdaptor(Environment environment, QObject* parent)
    : QDBusAbstractAdaptor(parent), m_environment(std::move(environment)) {}

void MprisRootAdaptor::Raise() {
    if (m_environment.raise) m_environment.raise();
}

void MprisRootAdaptor::Quit() {
    if (m_environment.quit) m_environment.quit();
}
