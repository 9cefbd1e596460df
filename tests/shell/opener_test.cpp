// The opener's checks: the calling window's scope, and the one form of mail address it opens.
#include "framework/opener.h"

#include <gtest/gtest.h>

#include "framework/context.h"

namespace {

TEST(Opener, MailAddressesWithSubjectBodyAndCopiesOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"mailto:a@b.c", true},
        {"mailto:first.last+tag@mail.example.org", true},
        {"mailto:a@b.c?subject=Hi%20there&body=Line%0Atwo&cc=c@d.e", true},
        {"mailto:a@b.c?SUBJECT=x&", true},
        {"mailto:a%40b.c", true},
        {"mailto:", false},
        {"mailto:?subject=x", false},
        {"mailto:a@b.c,d@e.f", false},
        {"mailto:a@b.c?attach=/etc/passwd", false},
        {"mailto:a@b.c?bcc=x@y.z", false},
        {"mailto:a@b.c?to=x@y.z", false},
        {"mailto:a@b.c?subject=x&x-header=1", false},
        {"mailto:a@b.c?sub%6Aect=x", true},  // a key spelled with escapes is still that key
        {"mailto:a@b.c#frag", false},
        {"mailto:a@-b.c", false},
        {"mailto:a b@c.d", false},
        {"MAILTO:a@b.c", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(fw::mail_url_allowed(url), allowed) << url;
}

TEST(Opener, TheScopeOfTheCallingWindowThenTheMailRule) {
    const fw::AppContext ctx = qv_generated::app_context(qv_generated::asset_set());
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"main", "https://example.org/", nullptr},
        {"dm-1", "mailto:a@b.c?subject=x", nullptr},
        {"main", "mailto:a@b.c?attach=x", "Not allowed to open url mailto:a@b.c?attach=x"},
        {"main", "file:///etc/passwd", "Not allowed to open url file:///etc/passwd"},
        {"toast-1", "https://example.org/", "Command plugin:opener|open_url not allowed by ACL"},
        {"ytwatch-1", "https://example.org/", "Command plugin:opener|open_url not allowed by ACL"},
    };
    for (const auto& [label, url, error] : cases) {
        auto r = fw::check_open_url(ctx.capabilities, label, url);
        if (error) {
            ASSERT_FALSE(r.ok()) << label << " " << url;
            EXPECT_EQ(r.error().toStdString(), error);
        } else {
            EXPECT_TRUE(r.ok()) << label << " " << url << ": " << r.error().toStdString();
        }
    }
}

}  // namespace
