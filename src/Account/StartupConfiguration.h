#pragma once
// The start-up configuration request ("mobi" query) and its answer: base64
// of GB18030 JSON written with single quotes, of which only
// "appstore"."appStoreReview" is read.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class RVConfig;
class RVClient;

namespace StartupConfiguration {

// The plain query, cut at 1023 characters.
QString query(const RVConfig& config);

// Store-review mode from an answer: nullopt when it does not decode at some
// layer (the mode then stays as it was), false when "appstore" is absent.
std::optional<bool> readAnswer(const QByteArray& body);

// Sends the request; sets the configuration's isAppStoreReview from the
// answer, then runs `arrived` once, on the main thread, whether the request
// succeeded or not (the moment the main window may be shown).
void request(RVConfig& config, RVClient& client, const std::string& configKey,
             std::function<void()> arrived);

}  // namespace StartupConfiguration
