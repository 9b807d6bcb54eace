// The limits per client address count an IPv6 client for its /64.
#include <gtest/gtest.h>

#include "websearch/addresslimits.h"

namespace {

TEST(AddressLimitsTest, AnIpv6ClientCountsForItsSlash64)
{
    struct Case {
        const char *address;
        const char *key;
    } cases[] = {
        {"198.51.100.7", "198.51.100.7"},
        {"::ffff:198.51.100.7", "198.51.100.7"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:eeee:dddd:cccc", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddressLimitKey(c.address), c.key) << c.address;

    // Ten failures from ten addresses of one /64 lock all of it, and no other /64.
    AddressFailures failures(10);
    for (int i = 1; i <= 10; ++i)
        failures.Fail(QStringLiteral("2001:db8:1:2::%1").arg(i, 0, 16));
    EXPECT_TRUE(failures.Locked("2001:db8:1:2:abcd::1"));
    EXPECT_FALSE(failures.Locked("2001:db8:1:3::1"));

    NewSessionLimit sessions(3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(sessions.Allow(QStringLiteral("2001:db8:9:9::%1").arg(i)));
    EXPECT_FALSE(sessions.Allow("2001:db8:9:9::77"));
    EXPECT_TRUE(sessions.Allow("2001:db8:9:a::1"));
}

} // namespace
