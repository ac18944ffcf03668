/*
 * Builds, for each test, a Wiring from the service's options with this fixture's keyring, alerts
 * and capture sink, and starts its local track server. It then hands Wiring's config, queue,
 * player, downloads, users and login parts to a web view controller and a main window controller,
 * and initializes and shows the window. The controllers hold pointers into Wiring and into each
 * other, so TearDown stops the player and then destroys them in the reverse of the order they were
 * built. signIn drives the login controller and waits until the user manager reports the signed-in
 * state.
 */
#pragma once
// A signed-out main window over the stand-in service, with its own data
// root, a keyring in memory, alerts answered from a script and the paced
// capture sink, for the tests of the window's views. The audio outputs it
// offers are two made-up ones.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "Engine/Output/SinkChoice.h"
#include "Eventually.h"
#include "Http.h"
#include "MemoryKeyring.h"
#include "Playback/RVPlayer.h"
#include "ScriptedAlerts.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"
#include "UI/RVMainWindowController.h"
#include "Web/RVMainWebViewController.h"

ServiceProcess& service();

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The data root lies in this test's temporary directory, which is removed when the fixture
        // is destroyed, so nothing written by one test reaches the next.
        Wiring::Options options = optionsForService(m_dir.path(), service().baseUrl());
        options.keyring = &m_keyring;
        options.alerts = &m_alerts;
        options.makeSink = sinkMakerFor(QStringLiteral("capture"));  // paced: tracks last
        m_wiring = std::make_unique<Wiring>(std::move(options));
        ASSERT_TRUE(m_wiring->startLocalTrackServer());
        Wiring& w = *m_wiring;
        m_pages = std::make_unique<RVMainWebViewController>(RVMainWebViewController::Environment{
            &w.config(), &w.queue(), &w.player(), &w.downloads(), &w.playbackState(), &w.users()});
        // The window controller keeps the page controller built just above, so m_pages must
        // outlive m_controller; TearDown keeps this by resetting m_controller first.
        RVMainWindowController::Environment environment{
            &w.config(), &w.queue(),  &w.player(),  &w.downloads(),
            &w.users(),  &w.login(),  m_pages.get(), &w.registration()};
        environment.alerts = &m_alerts;
        // These callbacks capture this and reach m_wiring only when called, so they work only
        // while the fixture's Wiring exists.
        environment.trimPlayCache = [this](qint64 limitBytes) { return m_wiring->trimPlayCache(limitBytes); };
        environment.audioOutput = [this] { return m_wiring->audioOutput(); };
        environment.setAudioOutput = [this](const QString& choice) {
            return m_wiring->setAudioOutput(choice);
        };
        environment.listAudioDevices = [] {  // the machine's own devices vary
            return std::vector<AudioDevice>{
                {QStringLiteral("pulse"), QStringLiteral("PulseAudio"), false},
                {QStringLiteral("alsa:hw:0,0"), QStringLiteral("Card – PCM (hw:0,0)"), false}};
        };
        m_controller = std::make_unique<RVMainWindowController>(std::move(environment));
        m_controller->initMainWindowInfo();
        m_controller->showWindow();
    }

    void TearDown() override {
        Http::deleteResource(service().baseUrl() + QStringLiteral("__control/faults"));
        // The player is stopped while Wiring and both controllers still exist, before any of them
        // is destroyed.
        m_wiring->player().stop();
        m_controller.reset();
        m_pages.reset();
        m_wiring.reset();
    }

    void signIn() {
        m_wiring->login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
        // Login completes asynchronously, so this polls until loginState is 1. A failed wait
        // records a fatal failure, but it returns only from signIn, not from the calling test.
        ASSERT_TRUE(eventually([&] { return m_wiring->users().loginState() == 1; }, 10000));
    }

    // Members are destroyed in reverse order, so this directory goes last, after the Wiring whose
    // data root it holds.
    QTemporaryDir m_dir;
    // Declared before m_wiring, so this keyring and the alerts below outlive the Wiring that
    // points at them.
    MemoryKeyring m_keyring;
    ScriptedAlerts m_alerts;
    std::unique_ptr<Wiring> m_wiring;
    std::unique_ptr<RVMainWebViewController> m_pages;
    std::unique_ptr<RVMainWindowController> m_controller;
};
