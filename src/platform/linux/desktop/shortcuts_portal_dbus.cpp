// The GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts) over GDBus.
//
// One bind() is a chain of asynchronous steps, each answered on this object's own main context,
// which only wait() runs (on the monitor thread): the interface's version property (a missing
// interface is no portal), CreateSession and its Request's Response, then BindShortcuts and its
// Response (non-zero: refused). The Response signals are subscribed before each call, on the
// request path the frontend will use (its documented form: sender and handle token), so none is
// missed. Activated and Deactivated of the bound session are the key's presses and releases.
// Every signal is taken only from the unique name that owned the portal's name when the session
// was made: any program on the bus may send a signal that names the portal's path, and this one
// opens the microphone.

#include "kits/key_state.h"

#include <gio/gio.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/desktop/gobject_ptr.h"

namespace tavi::platform {
namespace {

constexpr const char* PORTAL_NAME = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SHORTCUTS_INTERFACE = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* REQUEST_INTERFACE = "org.freedesktop.portal.Request";
constexpr const char* SESSION_INTERFACE = "org.freedesktop.portal.Session";
constexpr const char* PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties";

// Makes `context` the thread-default one while it lives: GDBus answers calls and delivers the
// signals subscribed meanwhile on it.
class ContextScope {
public:
    explicit ContextScope(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
    ~ContextScope() { g_main_context_pop_thread_default(context_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* context_;
};

// ":1.42" as the portal writes it in request and session paths: "1_42".
std::string path_element_of(const char* unique_name) {
    std::string element = unique_name != nullptr && unique_name[0] == ':' ? unique_name + 1 : "";
    for (char& c : element) {
        if (c == '.') c = '_';
    }
    return element;
}

class PortalShortcuts final : public ShortcutsPortal {
public:
    PortalShortcuts() : context_(g_main_context_new()) {}

    ~PortalShortcuts() override { close(); }

    void bind(const ShortcutRequest& shortcut) override {
        close();
        if (!connect()) {
            binding_ = ShortcutBinding::Unavailable;
            return;
        }
        shortcut_ = shortcut;
        binding_ = ShortcutBinding::Pending;
        cancellable_.reset(g_cancellable_new());
        ++attempt_;
        ContextScope scope(context_.get());
        g_dbus_connection_call(connection_.get(), PORTAL_NAME, PORTAL_PATH, PROPERTIES_INTERFACE, "Get",
                               g_variant_new("(ss)", SHORTCUTS_INTERFACE, "version"), G_VARIANT_TYPE("(v)"),
                               G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), &PortalShortcuts::on_version,
                               new Step{this, attempt_});
    }

    void close() override {
        if (cancellable_) g_cancellable_cancel(cancellable_.get());
        cancellable_.reset();
        ++attempt_;  // answers still on their way belong to no attempt now
        unsubscribe(response_subscription_);
        unsubscribe(activated_subscription_);
        unsubscribe(deactivated_subscription_);
        unsubscribe(closed_subscription_);
        if (!pending_request_.empty()) fire_and_forget(pending_request_, REQUEST_INTERFACE);
        if (!session_.empty()) fire_and_forget(session_, SESSION_INTERFACE);
        pending_request_.clear();
        session_.clear();
        edges_.clear();
        binding_ = ShortcutBinding::Closed;
    }

    ShortcutBinding binding() const override { return binding_; }

    std::vector<bool> take_edges() override { return std::exchange(edges_, {}); }

    void wait() override { g_main_context_iteration(context_.get(), TRUE); }

    void interrupt() override { g_main_context_wakeup(context_.get()); }

private:
    // The user data of one asynchronous call: answers of an earlier attempt are dropped.
    struct Step {
        PortalShortcuts* owner;
        uint64_t attempt;
    };

    bool connect() {
        if (!connection_) connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        return static_cast<bool>(connection_);
    }

    std::string next_token() { return "tavi_" + std::to_string(getpid()) + "_" + std::to_string(++tokens_); }

    // The path of the Request object that a call made with `token` gets.
    std::string request_path(const std::string& token) const {
        return std::string(PORTAL_PATH) + "/request/" +
               path_element_of(g_dbus_connection_get_unique_name(connection_.get())) + "/" + token;
    }

    void unsubscribe(guint& subscription) {
        if (subscription != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), subscription);
        subscription = 0;
    }

    // Request.Close or Session.Close, with no reply wanted: the monitor may not run this context
    // again for a long time.
    void fire_and_forget(const std::string& path, const char* interface) {
        g_dbus_connection_call(connection_.get(), PORTAL_NAME, path.c_str(), interface, "Close", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    }

    // Subscribes to the Response of the request `token` names, then makes the call.
    void request(const char* method, GVariant* parameters, const std::string& token, GAsyncReadyCallback answered) {
        pending_request_ = request_path(token);
        ContextScope scope(context_.get());
        response_subscription_ = g_dbus_connection_signal_subscribe(
            connection_.get(), PORTAL_NAME, REQUEST_INTERFACE, "Response", pending_request_.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_response, this, nullptr);
        g_dbus_connection_call(connection_.get(), PORTAL_NAME, PORTAL_PATH, SHORTCUTS_INTERFACE, method, parameters,
                               G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), answered,
                               new Step{this, attempt_});
    }

    // Takes the answer of one call; none when it failed or belongs to an earlier attempt.
    static PortalShortcuts* answer_of(GObject* source, GAsyncResult* result, gpointer data, GVariantPtr& reply) {
        const Step step = *static_cast<Step*>(data);
        delete static_cast<Step*>(data);
        GErrorPtr error;
        reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return nullptr;
        if (step.attempt != step.owner->attempt_) return nullptr;
        if (!reply) step.owner->fail(ShortcutBinding::Unavailable);
        return reply ? step.owner : nullptr;
    }

    static void on_version(GObject* source, GAsyncResult* result, gpointer data) {
        GVariantPtr reply;
        PortalShortcuts* self = answer_of(source, result, data, reply);
        if (self != nullptr) self->create_session();
    }

    // The portal frontend's unique name, from the bus itself; false when no one owns the name.
    bool learn_portal_owner() {
        GVariantPtr reply(g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
            g_variant_new("(s)", PORTAL_NAME), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
        if (!reply) return false;
        const char* owner = nullptr;
        g_variant_get(reply.get(), "(&s)", &owner);
        portal_owner_ = owner;
        return true;
    }

    bool from_portal(const char* sender) const { return sender != nullptr && portal_owner_ == sender; }

    void create_session() {
        if (!learn_portal_owner()) {
            fail(ShortcutBinding::Unavailable);
            return;
        }
        const std::string token = next_token();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
        stage_ = Stage::CreatingSession;
        request("CreateSession", g_variant_new("(a{sv})", &options), token, &PortalShortcuts::on_requested);
    }

    void bind_shortcut() {
        const std::string token = next_token();
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut_.description.c_str()));
        if (shortcut_.preferred_trigger) {
            g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                  g_variant_new_string(shortcut_.preferred_trigger->c_str()));
        }
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut_.id.c_str(), &properties);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        stage_ = Stage::Binding;
        request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options), token,
                &PortalShortcuts::on_requested);
    }

    // The call's own answer: the request's path. An older frontend may not use the documented
    // path; then the Response is subscribed on the one it gave.
    static void on_requested(GObject* source, GAsyncResult* result, gpointer data) {
        GVariantPtr reply;
        PortalShortcuts* self = answer_of(source, result, data, reply);
        if (self == nullptr) return;
        const char* path = nullptr;
        g_variant_get(reply.get(), "(&o)", &path);
        if (self->pending_request_ == path) return;
        self->unsubscribe(self->response_subscription_);
        self->pending_request_ = path;
        ContextScope scope(self->context_.get());
        self->response_subscription_ = g_dbus_connection_signal_subscribe(
            self->connection_.get(), PORTAL_NAME, REQUEST_INTERFACE, "Response", path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_response, self, nullptr);
    }

    static void on_response(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                            GVariant* parameters, gpointer data) {
        auto* self = static_cast<PortalShortcuts*>(data);
        if (!self->from_portal(sender)) return;
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        guint32 response = 0;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        GVariantPtr owned_results(results);
        self->unsubscribe(self->response_subscription_);
        self->pending_request_.clear();
        if (self->stage_ == Stage::CreatingSession) {
            self->session_created(response, results);
        } else if (self->stage_ == Stage::Binding) {
            if (response == 0) {
                self->binding_ = ShortcutBinding::Bound;
            } else {
                self->fail(ShortcutBinding::Refused);
            }
        }
    }

    void session_created(guint32 response, GVariant* results) {
        // Documented as an object path; frontends of this generation send it as a string.
        const char* handle = nullptr;
        if (response != 0 ||
            (!g_variant_lookup(results, "session_handle", "&o", &handle) &&
             !g_variant_lookup(results, "session_handle", "&s", &handle)) ||
            !g_variant_is_object_path(handle)) {
            fail(ShortcutBinding::Unavailable);
            return;
        }
        session_ = handle;
        ContextScope scope(context_.get());
        activated_subscription_ = g_dbus_connection_signal_subscribe(
            connection_.get(), PORTAL_NAME, SHORTCUTS_INTERFACE, "Activated", PORTAL_PATH, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_shortcut, this, nullptr);
        deactivated_subscription_ = g_dbus_connection_signal_subscribe(
            connection_.get(), PORTAL_NAME, SHORTCUTS_INTERFACE, "Deactivated", PORTAL_PATH, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_shortcut, this, nullptr);
        closed_subscription_ = g_dbus_connection_signal_subscribe(
            connection_.get(), PORTAL_NAME, SESSION_INTERFACE, "Closed", session_.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_session_closed, this, nullptr);
        bind_shortcut();
    }

    static void on_shortcut(GDBusConnection*, const char* sender, const char*, const char*, const char* signal,
                            GVariant* parameters, gpointer data) {
        auto* self = static_cast<PortalShortcuts*>(data);
        if (!self->from_portal(sender)) return;
        if (self->binding_ != ShortcutBinding::Bound && self->binding_ != ShortcutBinding::Pending) return;
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        const char* session = nullptr;
        const char* id = nullptr;
        g_variant_get_child(parameters, 0, "&o", &session);
        g_variant_get_child(parameters, 1, "&s", &id);
        if (self->session_ != session || self->shortcut_.id != id) return;
        self->edges_.push_back(g_strcmp0(signal, "Activated") == 0);
    }

    // The desktop ended the session (its user removed the shortcut, or it restarted).
    static void on_session_closed(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                                  GVariant*, gpointer data) {
        auto* self = static_cast<PortalShortcuts*>(data);
        if (!self->from_portal(sender)) return;
        self->session_.clear();  // already closed: nothing to close
        self->fail(ShortcutBinding::Unavailable);
    }

    void fail(ShortcutBinding outcome) {
        close();
        binding_ = outcome;
    }

    enum class Stage { CreatingSession, Binding };

    GMainContextPtr context_;
    GObjectPtr<GDBusConnection> connection_;
    GObjectPtr<GCancellable> cancellable_;
    ShortcutRequest shortcut_;
    ShortcutBinding binding_ = ShortcutBinding::Closed;
    Stage stage_ = Stage::CreatingSession;
    uint64_t attempt_ = 0;
    uint64_t tokens_ = 0;
    std::string portal_owner_;     // the frontend's unique name: signals from no one else count
    std::string pending_request_;  // the Request whose Response is awaited
    std::string session_;          // the session's handle, once made
    guint response_subscription_ = 0;
    guint activated_subscription_ = 0;
    guint deactivated_subscription_ = 0;
    guint closed_subscription_ = 0;
    std::vector<bool> edges_;
};

}  // namespace

std::unique_ptr<ShortcutsPortal> open_shortcuts_portal() { return std::make_unique<PortalShortcuts>(); }

}  // namespace tavi::platform
