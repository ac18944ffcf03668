#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstring>

#include "Account/MobiUrl.h"
#include "Account/RVClient.h"
#include "Account/SessionToken.h"
#include "Core/Common/DolCode.h"

TEST(BuildMobiUrl, FitsUpToCapacityMinusTwoAndLeavesTheBufferOtherwise) {
    const std::string key = "Cf4nW8pT";
    const std::string base = "http://h/mobi.s?f=ruvo&q=";
    std::string cipher;
    vesk::DolEncrypt(cipher, key, "type=getconfig");
    const std::size_t exact = base.size() + cipher.size() + 2;

    std::vector<char> buffer(exact, '\0');
    std::strcpy(buffer.data(), "type=getconfig");
    EXPECT_EQ(BuildMobiUrl(buffer.data(), exact, base, key), 1);
    EXPECT_EQ(std::string(buffer.data()), base + cipher);

    std::vector<char> tight(exact - 1, '\0');
    std::strcpy(tight.data(), "type=getconfig");
    EXPECT_EQ(BuildMobiUrl(tight.data(), tight.size(), base, key), 0);
    EXPECT_STREQ(tight.data(), "type=getconfig");

    EXPECT_EQ(BuildMobiUrl(buffer.data(), exact, base, "short"), 0);
    EXPECT_EQ(BuildMobiUrl(nullptr, exact, base, key), 0);
}

TEST(SessionToken, EightLowerCaseHexDigitsForTheWholeProcess) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$"))
                    .match(QString::fromStdString(sessionToken()))
                    .hasMatch());
    EXPECT_EQ(&sessionToken(), &sessionToken());
}

TEST(RVClient, AcceptsOnlySuccessfulTextAnswers) {
    struct Case {
        int status;
        const char* type;
        bool accepted;
    };
    const Case cases[] = {{200, "text/plain; charset=utf-8", true},
                          {200, "application/json", true},
                          {204, "text/json", true},
                          {200, "text/javascript", true},
                          {299, "TEXT/HTML", true},
                          {200, "application/octet-stream", false},
                          {200, "audio/flac", false},
                          {404, "text/plain", false},
                          {301, "text/html", false},
                          {200, "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(RVClient::acceptable(c.status, c.type), c.accepted) << c.status << " " << c.type;
}
