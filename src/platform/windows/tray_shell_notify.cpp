// The tray kit over Shell_NotifyIconW (notification-icon version 4).
//
// Each icon has a hidden top-level window of its own: the notification area sends the icon's
// mouse events there, and the "TaskbarCreated" broadcast (the shell started again) reaches
// top-level windows only, never message-only ones. On that broadcast the icon is added again;
// where the shell kept it, adding fails and the icon is modified instead.
//
// The shell shows the icon at its small-icon size for the DPI (16 pixels at 100 %), shrinking a
// larger one itself, poorly: the picture is drawn at that size (its badge's digits stay whole
// pixels), and drawn again when the DPI changes.
//
// The notification area has no attention state of its own (and FlashWindowEx cannot flash a
// hidden window): while attention is asked for, the attention picture takes the icon's place.

#include <windows.h>

#include <shellapi.h>
#include <windowsx.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "kits/desktop_kits.h"
#include "platform/files.h"
#include "platform/windows/icon_from_rgba.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window_class.h"
#include "platform/windows/window_handle.h"

namespace tavi::platform {
namespace {

constexpr wchar_t TRAY_WINDOW_CLASS[] = L"TaviTrayWindow";
constexpr UINT WM_TAVI_TRAY = WM_APP + 1;
constexpr UINT TRAY_ICON_ID = 1;
constexpr UINT FIRST_MENU_COMMAND = 1;
constexpr uint32_t DEFAULT_ICON_SIZE = 16;  // the small-icon edge at 100 %, should the system not say

struct Handlers {
    TrayMenuHandler on_menu;
    TrayIconHandler on_icon;
};

class ShellNotifyIcon final : public TrayIcon {
public:
    ShellNotifyIcon(std::shared_ptr<const Handlers> handlers, const TrayIconSpec& spec)
        : handlers_(std::move(handlers)),
          tooltip_(to_wide(spec.tooltip)),
          menu_(spec.menu),
          taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {}

    ~ShellNotifyIcon() override {
        if (shown_) {
            NOTIFYICONDATAW data = icon_data();
            Shell_NotifyIconW(NIM_DELETE, &data);
        }
    }

    Status create(const TrayPicture& picture) {
        // A hidden top-level window (no WS_VISIBLE, never shown), not a message-only one.
        window_ = WindowHandle(CreateWindowExW(WS_EX_TOOLWINDOW, TRAY_WINDOW_CLASS, L"Tavi", WS_POPUP, 0, 0, 0, 0,
                                               nullptr, nullptr, instance(), this));
        if (!window_) return failure("cannot make the tray icon's window: " + last_error_text());
        picture_ = picture;
        icon_size_ = small_icon_size();
        auto icon = build_icon(picture_);
        if (!icon) return failure("tray: " + icon.error());
        icon_ = std::move(*icon);
        if (!add()) return failure("the notification area refused the icon");
        return {};
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = owner_of<ShellNotifyIcon>(window, message, lparam);
        if (self != nullptr) {
            if (message == WM_TAVI_TRAY) {
                self->on_icon_message(LOWORD(lparam), wparam);
                return 0;
            }
            if (message == self->taskbar_created_ && self->taskbar_created_ != 0) {
                self->follow_dpi();
                self->add();
                return 0;
            }
            if (message == WM_DPICHANGED || message == WM_DISPLAYCHANGE || message == WM_SETTINGCHANGE) {
                self->follow_dpi();
            }
            if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    // A picture that cannot be made keeps the one shown.
    void set_picture(const TrayPicture& picture, const std::string& tooltip) override {
        auto icon = build_icon(picture);
        if (!icon) return;
        picture_ = picture;
        icon_ = std::move(*icon);
        tooltip_ = to_wide(tooltip);
        modify();
    }

    void show_attention(const TrayPicture& picture) override {
        auto icon = build_icon(picture);
        if (!icon) return;
        attention_picture_ = picture;
        attention_icon_ = std::move(*icon);
        modify();
    }

    void clear_attention() override {
        if (!attention_icon_) return;
        attention_picture_ = nullptr;
        attention_icon_ = IconHandle();
        modify();
    }

private:
    void modify() {
        if (!shown_) return;
        NOTIFYICONDATAW data = icon_data();
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }

    // The shell's small-icon edge at the DPI of the tray's window (of its monitor, as the system
    // reports it to this per-monitor-aware process).
    uint32_t small_icon_size() const {
        const UINT dpi = GetDpiForWindow(window_.get());
        const int size = dpi != 0 ? GetSystemMetricsForDpi(SM_CXSMICON, dpi) : GetSystemMetrics(SM_CXSMICON);
        return size > 0 ? static_cast<uint32_t>(size) : DEFAULT_ICON_SIZE;
    }

    // The icon of a picture drawn at the size icon_size_ names.
    Result<IconHandle> build_icon(const TrayPicture& picture) const {
        if (!picture) return failure("no picture to draw");
        const TrayImage image = picture(icon_size_);
        if (image.size != icon_size_ || image.rgba.size() != static_cast<size_t>(icon_size_) * icon_size_ * 4) {
            return failure("the picture was not drawn at " + std::to_string(icon_size_) + " px");
        }
        return icon_from_rgba(image.rgba.data(), icon_size_);
    }

    // Builds the icons again when the small-icon size changed with the DPI.
    void follow_dpi() {
        const uint32_t size = small_icon_size();
        if (size == icon_size_) return;
        icon_size_ = size;
        if (auto icon = build_icon(picture_)) icon_ = std::move(*icon);
        if (attention_picture_) {
            if (auto icon = build_icon(attention_picture_)) attention_icon_ = std::move(*icon);
        }
        modify();
    }

    NOTIFYICONDATAW icon_data() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_.get();
        data.uID = TRAY_ICON_ID;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = WM_TAVI_TRAY;
        data.hIcon = attention_icon_ ? attention_icon_.get() : icon_.get();
        wcsncpy(data.szTip, tooltip_.c_str(), std::size(data.szTip) - 1);
        return data;
    }

    // Adds the icon, or modifies it where the notification area still has it.
    bool add() {
        NOTIFYICONDATAW data = icon_data();
        if (!Shell_NotifyIconW(NIM_ADD, &data) && !Shell_NotifyIconW(NIM_MODIFY, &data)) return false;
        data.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data);
        shown_ = true;
        return true;
    }

    // Version 4: the event in the low word of lparam; for WM_CONTEXTMENU (sent on release of the
    // right button) the anchor point in wparam.
    void on_icon_message(UINT event, WPARAM wparam) {
        switch (event) {
            case NIN_SELECT:
            case NIN_KEYSELECT:
                if (handlers_->on_icon) handlers_->on_icon(TrayIconEvent::LeftClickReleased);
                return;
            case WM_LBUTTONDBLCLK:
                if (handlers_->on_icon) handlers_->on_icon(TrayIconEvent::LeftDoubleClick);
                return;
            case WM_CONTEXTMENU:
                if (handlers_->on_icon) handlers_->on_icon(TrayIconEvent::Other);
                open_menu(GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam));
                return;
            default:
                if (handlers_->on_icon) handlers_->on_icon(TrayIconEvent::Other);
                return;
        }
    }

    void open_menu(int x, int y) {
        MenuHandle menu(CreatePopupMenu());
        if (!menu) return;
        UINT command = FIRST_MENU_COMMAND;
        for (const auto& entry : menu_) {
            if (const auto* item = std::get_if<TrayMenuItem>(&entry)) {
                AppendMenuW(menu.get(), MF_STRING, command, to_wide(item->label).c_str());
            } else {
                AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
            }
            ++command;
        }
        // The menu closes when it loses the focus only if its owner is the foreground window; the
        // empty message afterwards lets a second right click open it again at once.
        SetForegroundWindow(window_.get());
        const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                             x, y, 0, window_.get(), nullptr));
        PostMessageW(window_.get(), WM_NULL, 0, 0);
        if (chosen < FIRST_MENU_COMMAND || chosen - FIRST_MENU_COMMAND >= menu_.size()) return;
        const auto* item = std::get_if<TrayMenuItem>(&menu_[chosen - FIRST_MENU_COMMAND]);
        if (item != nullptr && handlers_->on_menu) handlers_->on_menu(item->id);
    }

    std::shared_ptr<const Handlers> handlers_;
    std::wstring tooltip_;
    std::vector<TrayMenuEntry> menu_;
    UINT taskbar_created_;
    TrayPicture picture_;
    uint32_t icon_size_ = DEFAULT_ICON_SIZE;  // the edge icon_ was drawn at
    IconHandle icon_;
    TrayPicture attention_picture_;  // the attention picture, while asked for
    IconHandle attention_icon_;  // shown in place of icon_ while set
    WindowHandle window_;
    bool shown_ = false;
};

class ShellNotifyTrayKit final : public TrayKit {
public:
    void set_handlers(TrayMenuHandler on_menu, TrayIconHandler on_icon) override {
        handlers_ = std::make_shared<const Handlers>(Handlers{std::move(on_menu), std::move(on_icon)});
    }

    Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TrayIconSpec& spec) override {
        if (auto registered = register_window_class(TRAY_WINDOW_CLASS, &ShellNotifyIcon::procedure); !registered) {
            return failure(registered.error());
        }
        auto icon = std::make_unique<ShellNotifyIcon>(handlers_, spec);
        if (auto made = icon->create(spec.picture); !made) return failure(made.error());
        return std::unique_ptr<TrayIcon>(std::move(icon));
    }

private:
    std::shared_ptr<const Handlers> handlers_ = std::make_shared<const Handlers>();
};

}  // namespace

std::unique_ptr<TrayKit> create_tray_kit() { return std::make_unique<ShellNotifyTrayKit>(); }

}  // namespace tavi::platform
