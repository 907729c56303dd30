/*
 * Turns WebKit permission requests into prompts and remembers the answers by origin and
 * permission. handle() classifies a request and either answers it at once or queues it; advance()
 * then settles the front of the queue from memory or puts up a dialog. The dialog's response comes
 * back through take_response(), which stores the answer, replies to the request and calls
 * advance() again for the next one. A non-null dialog pointer is what keeps prompts one at a time,
 * and the window's show signal restarts a queue that was waiting for it.
 */
#include "platform/linux/desktop/permission_prompt_gtk.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "platform/linux/desktop/gobject_ptr.h"

namespace tavi::platform {
namespace {

enum class Permission { Microphone, Camera, Screen, Location, Notifications, PointerLock, ProtectedMedia, SiteData };

// What a request asks for: the permissions to prompt about, or an answer without a prompt.
struct Ask {
    // Never empty when it comes from classify(); wanted_action() relies on that when it reads the
    // front.
    std::vector<Permission> permissions;
};
// DeviceNames can still be allowed, depending on earlier answers, while Unknown is denied in
// handle().
enum class Unasked { DeviceNames, Unknown };

std::variant<Ask, Unasked> classify(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Screen capture is a user media request too, so it is told apart before the microphone
        // and camera checks.
        if (webkit_user_media_permission_is_for_display_device(media)) return Ask{{Permission::Screen}};
        Ask ask;
        if (webkit_user_media_permission_is_for_audio_device(media)) ask.permissions.push_back(Permission::Microphone);
        if (webkit_user_media_permission_is_for_video_device(media)) ask.permissions.push_back(Permission::Camera);
        // An empty list must not get through: remembered() would find nothing unanswered in it and
        // return allowed.
        if (ask.permissions.empty()) return Unasked::Unknown;
        return ask;
    }
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return Ask{{Permission::Notifications}};
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return Ask{{Permission::Location}};
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return Ask{{Permission::PointerLock}};
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return Ask{{Permission::ProtectedMedia}};
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return Ask{{Permission::SiteData}};
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return Unasked::DeviceNames;
    return Unasked::Unknown;
}

// The underscore in the button labels marks the keyboard mnemonic.
struct Texts {
    const char* title;
    const char* allow;
    const char* block;
    const char* sentence;  // printf format: the site, then what it wants
};

constexpr Texts ENGLISH{"Permission request", "_Allow", "_Block", "%s wants to %s."};
constexpr Texts RUSSIAN{"Запрос разрешения", "_Разрешить", "_Блокировать", "Сайт %s хочет %s."};

// Completes the prompt's sentence: a list with only Camera gives "use your camera", shown as
// "<site> wants to use your camera." Microphone and camera together are the one pair classify()
// produces, so after that check the front element stands for the whole request.
std::string wanted_action(const std::vector<Permission>& permissions, UiLanguage language) {
    const bool russian = language == UiLanguage::Russian;
    const auto has = [&](Permission p) {
        return std::find(permissions.begin(), permissions.end(), p) != permissions.end();
    };
    if (has(Permission::Microphone) && has(Permission::Camera)) {
        return russian ? "использовать ваши микрофон и камеру" : "use your microphone and camera";
    }
    switch (permissions.front()) {
        case Permission::Microphone: return russian ? "использовать ваш микрофон" : "use your microphone";
        case Permission::Camera: return russian ? "использовать вашу камеру" : "use your camera";
        case Permission::Screen: return russian ? "показывать ваш экран" : "share your screen";
        case Permission::Location: return russian ? "знать, где вы находитесь" : "know your location";
        case Permission::Notifications: return russian ? "показывать уведомления" : "show notifications";
        case Permission::PointerLock:
            return russian ? "захватить и скрыть указатель мыши" : "lock and hide your mouse pointer";
        case Permission::ProtectedMedia:
            return russian ? "воспроизводить защищённое содержимое" : "play protected content";
        case Permission::SiteData:
            return russian ? "использовать свои файлы cookie и данные на этом сайте"
                           : "use its cookies and site data here";
    }
    return {};
}

// Holds its own reference, since the answer may come long after the call that delivered the
// request has returned.
struct Pending {
    GObjectPtr<WebKitPermissionRequest> request;
    std::string origin;
    std::vector<Permission> permissions;
};

}  // namespace

struct PermissionPrompts::State {
    // Becomes null through a weak pointer when the window is destroyed first.
    GtkWindow* window;
    UiLanguage language;
    std::map<std::pair<std::string, Permission>, bool> answers;  // origin and permission: allowed
    std::deque<Pending> queue;                                   // the first one is being asked
    GtkWidget* dialog = nullptr;                                 // the prompt on screen, if any
    gulong shown_handler = 0;

    // The remembered answer for all of the request's permissions, if every one has been answered.
    std::optional<bool> remembered(const Pending& pending) const {
        // One blocked permission blocks the whole request, and one unanswered permission means
        // asking about all of it. With the microphone allowed and the camera blocked the result is
        // false; with the camera not yet answered it is nullopt, and the prompt names both.
        bool allowed = true;
        for (Permission permission : pending.permissions) {
            const auto found = answers.find({pending.origin, permission});
            if (found == answers.end()) return std::nullopt;
            allowed = allowed && found->second;
        }
        return allowed;
    }

    // Either device is enough: a site allowed the camera but blocked from the microphone still
    // gets true.
    bool may_use_media(const std::string& origin) const {
        for (Permission permission : {Permission::Microphone, Permission::Camera}) {
            const auto found = answers.find({origin, permission});
            if (found != answers.end() && found->second) return true;
        }
        return false;
    }

    static void answer(WebKitPermissionRequest* request, bool allowed) {
        if (allowed) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
    }

    // Answers from memory what it can, from the front, and puts up the prompt for the first
    // request it cannot, if the window is showing.
    void advance() {
        // Runs on after an answer from memory, so several queued requests for the same site and
        // permission are settled by one prompt. show_prompt() sets dialog, which ends the loop.
        while (dialog == nullptr && !queue.empty()) {
            if (const auto allowed = remembered(queue.front())) {
                answer(queue.front().request.get(), *allowed);
                queue.pop_front();
                continue;
            }
            // With the window gone nothing can be asked; what is queued stays there until the
            // destructor denies it.
            if (window == nullptr) return;
            if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;  // asked again when shown
            show_prompt(queue.front());
        }
    }

    void show_prompt(const Pending& pending) {
        const Texts& texts = language == UiLanguage::Russian ? RUSSIAN : ENGLISH;
        // The origin goes in as a printf argument, not as part of the format, so a percent sign in
        // it is shown as it is.
        dialog = gtk_message_dialog_new(window,
                                        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, texts.sentence, pending.origin.c_str(),
                                        wanted_action(pending.permissions, language).c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), texts.title);
        gtk_dialog_add_button(GTK_DIALOG(dialog), texts.block, GTK_RESPONSE_REJECT);
        gtk_dialog_add_button(GTK_DIALOG(dialog), texts.allow, GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);  // Enter never allows
        g_signal_connect(dialog, "response", G_CALLBACK(&State::on_response), this);
        // The dialog can be destroyed with its parent without any response; this resets the
        // pointer to null in that case.
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
        gtk_widget_show(dialog);
    }

    void take_response(int response) {
        // Cleared first so that advance() below can put up the next prompt. The weak pointer was
        // registered on the address of the member, so it is removed by that same address.
        GtkWidget* answered = std::exchange(dialog, nullptr);
        g_object_remove_weak_pointer(G_OBJECT(answered), reinterpret_cast<gpointer*>(&dialog));
        gtk_widget_destroy(answered);
        // Moved out before the pop, which would otherwise drop the request's reference before it
        // is answered.
        Pending pending = std::move(queue.front());
        queue.pop_front();
        const bool allowed = response == GTK_RESPONSE_ACCEPT;
        // Closing the dialog gives some other response: the request is denied, but with nothing
        // stored the next one prompts again.
        if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT) {
            // A joint prompt stores one entry per permission, so after microphone and camera are
            // allowed together, a later request for the camera alone needs no prompt.
            for (Permission permission : pending.permissions) answers[{pending.origin, permission}] = allowed;
        }
        answer(pending.request.get(), allowed);
        advance();
    }

    static void on_response(GtkDialog*, int response, gpointer self) {
        static_cast<State*>(self)->take_response(response);
    }

    static void on_window_shown(GtkWidget*, gpointer self) { static_cast<State*>(self)->advance(); }
};

PermissionPrompts::PermissionPrompts(GtkWindow* main_window, UiLanguage language) : state_(std::make_unique<State>()) {
    state_->window = main_window;
    state_->language = language;
    // Runs after the widget's own show handler, so advance() finds the window already visible. The
    // signal and the weak pointer both hold addresses inside the heap-allocated State, which stays
    // in place until the destructor undoes them.
    state_->shown_handler =
        g_signal_connect_after(main_window, "show", G_CALLBACK(&State::on_window_shown), state_.get());
    // The window (and the prompt with it) may go first at the end of a run.
    g_object_add_weak_pointer(G_OBJECT(main_window), reinterpret_cast<gpointer*>(&state_->window));
}

PermissionPrompts::~PermissionPrompts() {
    // A null window has already taken its signal handlers with it, so there is nothing to
    // disconnect.
    if (state_->window != nullptr) {
        g_signal_handler_disconnect(state_->window, state_->shown_handler);
        g_object_remove_weak_pointer(G_OBJECT(state_->window), reinterpret_cast<gpointer*>(&state_->window));
    }
    if (state_->dialog != nullptr) {
        GtkWidget* dialog = state_->dialog;
        // Response handler and weak pointer both lead into the State about to be freed, so they
        // are detached before the dialog is destroyed.
        g_signal_handlers_disconnect_by_data(dialog, state_.get());
        g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&state_->dialog));
        gtk_widget_destroy(dialog);
    }
    // Covers the request whose prompt was just removed as well, as it stays at the front until
    // answered. These denials are not remembered.
    for (Pending& pending : state_->queue) webkit_permission_request_deny(pending.request.get());
}

void PermissionPrompts::handle(WebKitPermissionRequest* request, const std::string& origin) {
    const auto kind = classify(request);
    if (const auto* unasked = std::get_if<Unasked>(&kind)) {
        // Device names are given only if this origin has been allowed the microphone or camera; an
        // Unknown request fails the first test and is denied.
        State::answer(request, *unasked == Unasked::DeviceNames && state_->may_use_media(origin));
        return;
    }
    Pending pending;
    // reset() adopts a reference, so one is taken here for it and the caller's own stays
    // untouched.
    pending.request.reset(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
    pending.origin = origin;
    pending.permissions = std::get<Ask>(kind).permissions;
    state_->queue.push_back(std::move(pending));
    // Does nothing while a prompt is up; take_response() reaches the new request later.
    state_->advance();
}

}  // namespace tavi::platform
