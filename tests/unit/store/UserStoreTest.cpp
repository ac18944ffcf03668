/*
 * Exercises the user table and the key-value settings table through the services and CUserInfo.
 * SaveToDB stores uid, name, sid and password through syncBase64 while the nick name stays plain,
 * so later lookups must pass the encoded uid. A setter called with true and a service writes only
 * its own column to the row. The fixture's exec and scalar set timestamps and flags directly and
 * read columns back to check what was stored.
 */
#include "Core/DataBase/RVDao/CUserInfo.h"
#include "StoreFixture.h"

namespace {

// Every field comes from uid and name, so each saved row can be told apart. Passing false keeps
// the setters in memory; automatic sign-in is on unless the caller changes it.
rvsync::CUserInfo user(const std::string& uid, const std::string& name, int type = 0) {
    rvsync::CUserInfo info;
    info.SetUserUid(uid);
    info.SetUserName(name, false);
    info.SetUserSid("sid-" + uid, false);
    info.SetUserPwd("pw:" + uid, false);
    info.SetUserNickName("Nick " + name, false);
    info.SetUserType(type);
    info.SetUserAutoLogin(1, false);
    return info;
}

}  // namespace

TEST_F(StoreTest, UsersAreStoredWithBase64FieldsAndUpdatedInPlace) {
    EXPECT_EQ(rvsync::CUserInfo().GetUserUid(), "0");
    ASSERT_TRUE(user("123", "demo").SaveToDB(m_users.get()));
    // Lookups compare against the stored encoded text, so the plain uid finds nothing.
    EXPECT_TRUE(m_users->isUserExists(rvsync::syncBase64("123")));
    EXPECT_FALSE(m_users->isUserExists("123"));
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM userInfo WHERE uid='MTIz' AND name='ZGVtbw==' AND "
                     "nick_name='Nick demo'"),
              1);

    // A second save with the same uid replaces the row instead of adding one.
    ASSERT_TRUE(user("123", "renamed").SaveToDB(m_users.get()));
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM userInfo"), 1);

    rvsync::CUserInfo read;
    read.SetUserUid(rvsync::syncBase64("123"));
    ASSERT_TRUE(m_users->getUserInfoByUid(read));
    EXPECT_EQ(rvsync::syncBase64Decoded(*read.GetUserName()), "renamed");
    EXPECT_EQ(rvsync::syncBase64Decoded(*read.GetUserPwd()), "pw:123");

    // A user with no name is refused, in line with the NOT NULL name column.
    rvsync::CUserInfo nameless;
    nameless.SetUserUid("9");
    EXPECT_FALSE(nameless.SaveToDB(m_users.get()));
}

TEST_F(StoreTest, RecencyDecidesTheAutomaticSignInUser) {
    rvsync::CUserInfo none;
    EXPECT_FALSE(m_users->getOneRecentAutoLoginUser(none));
    EXPECT_FALSE(none.GetUserName());

    ASSERT_TRUE(user("1", "first").SaveToDB(m_users.get()));
    // The first row is backdated so that the second save is clearly newer, even within the same
    // second.
    exec("UPDATE userInfo SET time='2000-01-01 00:00:00'");
    auto second = user("2", "second", 2);
    second.SetUserAutoLogin(0, false);
    ASSERT_TRUE(second.SaveToDB(m_users.get()));

    rvsync::CUserInfo recent;
    ASSERT_TRUE(m_users->getOneRecentAutoLoginUser(recent));
    EXPECT_EQ(rvsync::syncBase64Decoded(*recent.GetUserName()),
              "second");  // whatever its automatic flag
    rvsync::CUserInfo own;
    // The second user, of type 2 and with automatic sign-in off, is passed over, so the older
    // first user is returned.
    ASSERT_TRUE(m_users->getTheRecentRVUser(own));
    EXPECT_EQ(rvsync::syncBase64Decoded(*own.GetUserName()), "first");

    exec("UPDATE userInfo SET time='2000-01-01 00:00:00'");
    // With both rows backdated alike, stamping user 1's time makes it the newest.
    EXPECT_TRUE(m_users->updateUserAutoLogin(rvsync::syncBase64("1"), 1));  // stamps time
    ASSERT_TRUE(m_users->getOneRecentAutoLoginUser(recent));
    EXPECT_EQ(rvsync::syncBase64Decoded(*recent.GetUserName()), "first");
    EXPECT_TRUE(m_users->updateUserAutoLogin("bm9ib2R5", 1));  // no such row: true, nothing changes
}

TEST_F(StoreTest, FlagsAndStoringSetters) {
    auto info = user("5", "five");
    ASSERT_TRUE(info.SaveToDB(m_users.get()));
    const std::string uid = rvsync::syncBase64("5");
    exec("UPDATE userInfo SET is_merged=2, is_autologin=2");
    // The value 2 counts as automatic sign-in for isUserAutoLogin but not as merged for
    // isUserMerged.
    EXPECT_FALSE(m_users->isUserMerged(uid));
    EXPECT_TRUE(m_users->isUserAutoLogin(uid));
    EXPECT_FALSE(m_users->isUserMerged("absent"));
    EXPECT_FALSE(m_users->hasAutoLoginUser());  // only is_autologin=1 counts

    info.SetUserLevel(5, true, m_users.get());
    EXPECT_EQ(scalar("SELECT level FROM userInfo"), 5);
    EXPECT_EQ(scalar("SELECT is_merged FROM userInfo"), 2);  // untouched
    // A merged value of 3 is stored as 1.
    info.SetUserMerged(3, true, m_users.get());
    EXPECT_EQ(scalar("SELECT is_merged FROM userInfo"), 1);
    info.SetUserAutoLogin(1, true, m_users.get());
    EXPECT_TRUE(m_users->hasAutoLoginUser());
    info.SetUserSid("new-sid", true, m_users.get());
    rvsync::CUserInfo read;
    read.SetUserUid(uid);
    ASSERT_TRUE(m_users->getUserInfoByUid(read));
    EXPECT_EQ(rvsync::syncBase64Decoded(*read.GetUserSid()), "new-sid");
    EXPECT_TRUE(m_users->removeUser(uid));
    EXPECT_FALSE(m_users->isUserExists(uid));
}

// A missing key reads as an empty string. Setting an existing key updates its single row, and an
// empty value keeps the key, so isKeyExist, not getValue, tells unset apart from empty.
TEST_F(StoreTest, NativeConfigKeysAndValues) {
    EXPECT_EQ(m_settings->getValue("missing"), "");
    EXPECT_FALSE(m_settings->isKeyExist("missing"));
    EXPECT_TRUE(m_settings->setValue("k", "one"));
    EXPECT_TRUE(m_settings->setValue("k", "two"));
    EXPECT_EQ(m_settings->getValue("k"), "two");
    EXPECT_EQ(scalar("SELECT COUNT(1) FROM nativeconfig"), 1);
    EXPECT_TRUE(m_settings->setValue("k", ""));
    EXPECT_EQ(m_settings->getValue("k"), "");
    EXPECT_TRUE(m_settings->isKeyExist("k"));
}
