/*
 * Tests loading of the protocol key file, which is a text of key = value lines where spaces around
 * the equals sign and lines starting with # are accepted. A load fails, returns nothing and writes
 * a reason into the optional error string when account_key is absent or not 8 characters, when
 * sms_salt is not 13, or when the file cannot be read.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "Core/Common/ProtocolKeys.h"

namespace {

// Each call overwrites the same protocol.conf, so each case's text replaces the one written before
// it.
std::string writeFile(const QTemporaryDir& dir, const std::string& text) {
    const std::string path = dir.filePath(QStringLiteral("protocol.conf")).toStdString();
    std::ofstream(path) << text;
    return path;
}

}  // namespace

// The repository's own config file is located through a compile-time source directory macro and
// must load; if it does not, the error text is printed.
TEST(ProtocolKeys, TheCommittedDeploymentFileIsValid) {
    std::string error;
    const auto keys = vesk::ProtocolKeys::load(VESK_SOURCE_DIR "/config/protocol.conf", &error);
    ASSERT_TRUE(keys) << error;
    EXPECT_EQ(keys->accountKey.size(), 8U);
    EXPECT_EQ(keys->smsSalt.size(), 13U);
}

TEST(ProtocolKeys, RejectsMissingAndMisSizedValues) {
    QTemporaryDir dir;
    const std::string valid =
        "account_key = 12345678\nconfig_key=abcdefgh\n# note\nattribution_key = ABCDEFGH\nsms_salt "
        "= 1234567890123\n";
    EXPECT_TRUE(vesk::ProtocolKeys::load(writeFile(dir, valid)));

    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"config_key=abcdefgh\nattribution_key=ABCDEFGH\nsms_salt=1234567890123\n",
         "account_key is missing"},
        {"account_key=1234567\nconfig_key=abcdefgh\nattribution_key=ABCDEFGH\nsms_salt="
         "1234567890123\n",
         "account_key must be 8"},
        {"account_key=12345678\nconfig_key=abcdefgh\nattribution_key=ABCDEFGH\nsms_salt=123\n",
         "sms_salt must be 13"},
    };
    // Each bad text must fail, and its error must contain the reason fragment, which tells a
    // missing key apart from a wrong length.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(vesk::ProtocolKeys::load(writeFile(dir, c.text), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A path that does not exist fails with a "cannot read" reason instead of a missing-key
    // reason.
    std::string error;
    EXPECT_FALSE(
        vesk::ProtocolKeys::load(dir.filePath(QStringLiteral("none")).toStdString(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}
