// What a command leaves open: every kind of object that qvhost ui must have closed again is named with its
// count, and nothing once each is closed.
#include "host/LiveObjects.h"

#include <gtest/gtest.h>

#include "support/TempRoot.h"
#include "windows.h"

namespace qvhost {
namespace {

class LiveObjectsTest : public qvtest::RootedTest {};

TEST_F(LiveObjectsTest, EachKindLeftOpenIsNamedUntilItIsClosed)
{
    const LiveObjects before = LiveObjects::Now();
    EXPECT_EQ(LiveObjects::Now().LeftSince(before), "");

    HWND window =
        CreateWindowExW(0, u"Static", u"left", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    HMENU menu = CreateMenu();
    ASSERT_NE(menu, nullptr);
    // A window, its device context and a menu are handles, in the platform's order of kinds (the context and the
    // window's picture are drawing objects too); a font and an icon of one's own are drawing objects, a shared icon
    // is the system's and is never counted.
    EXPECT_EQ(LiveObjects::Now().LeftSince(before).find("1 device context, 1 window, 1 menu, "), 0u)
        << LiveObjects::Now().LeftSince(before);
    const LiveObjects handles = LiveObjects::Now();

    LOGFONTW lf{};
    lf.lfHeight = -12;
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(LiveObjects::Now().LeftSince(handles), "1 drawing object");
    HICON icon = nullptr;
    ASSERT_EQ(LoadIconWithScaleDown(nullptr, IDI_WARNING, 16, 16, &icon), S_OK);
    EXPECT_EQ(LiveObjects::Now().LeftSince(handles), "2 drawing objects");
    ASSERT_NE(LoadIconW(nullptr, IDI_WARNING), nullptr);
    EXPECT_EQ(LiveObjects::Now().LeftSince(handles), "2 drawing objects");

    // A registry key, created or opened, is one until it is closed; the predefined keys are none.
    HKEY created = nullptr, opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"LiveObjectsTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(LiveObjects::Now().LeftSince(handles), "1 registry key, 2 drawing objects");
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"LiveObjectsTest", 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(LiveObjects::Now().LeftSince(handles), "2 registry keys, 2 drawing objects");
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(created), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"LiveObjectsTest"), ERROR_SUCCESS);
    EXPECT_EQ(LiveObjects::Now().LeftSince(handles), "2 drawing objects");

    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(LiveObjects::Now().LeftSince(before), "");
}

}  // namespace
}  // namespace qvhost
