// The tray kit as a StatusNotifierItem on the D-Bus session bus, with GIO's GDBus only.
//
// The item is published under the well-known name org.kde.StatusNotifierItem-<pid>-<n> with the
// object /StatusNotifierItem (org.kde.StatusNotifierItem) and its menu at /MenuBar
// (com.canonical.dbusmenu), and registered with org.kde.StatusNotifierWatcher, which the tray
// host owns, whenever a watcher appears: the one there at the start, one that starts later (a
// panel started after the client) and each one that replaces it (a restarted panel). The icon is
// shown while the watcher it was registered with owns the name.
//
// The pictures go out at every size TRAY_PIXMAP_SIZES names, each drawn at its size, so that a host
// picks the one that fits its panel rather than scaling one.
//
// Activate (a left click in the host) is reported as LeftClickReleased, SecondaryActivate as
// Other; the host shows the menu itself from the layout and reports a chosen item with the
// dbusmenu event "clicked". D-Bus calls are served on the main thread, which registered the
// objects, so the handlers run there.

#include <gio/gio.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/desktop_kits.h"
#include "platform/linux/desktop/gobject_ptr.h"

namespace tavi::platform {
namespace {

// Publishes one tray icon and its menu on the session bus and turns what the host does with them
// into calls to the client's handlers. The kit makes an icon from a spec and calls publish() once;
// only then is the icon handed out. After that, a change is stored in the icon first and a signal
// sent next, and the host fetches the new values through the property callbacks, which answer from
// that stored state. The menu is fixed when the icon is made, so item numbers and the layout
// revision stay valid for the icon's life. Whether the icon is shown follows from the watcher's
// unique name, kept by publish() and the two watcher callbacks.
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
// Bounds each synchronous bus call here, as these hold up the calling thread. publish() can make
// three in a row (RequestName, GetNameOwner, RegisterStatusNotifierItem), so a silent bus or host
// can hold it for about 6 seconds.
constexpr int CALL_TIMEOUT_MS = 2000;
// The edges tray hosts show items at: panels of 16 to 24 px, and 32 and 48 on a scaled screen.
constexpr uint32_t TRAY_PIXMAP_SIZES[] = {16, 22, 24, 32, 48};

// The contract GDBus enforces for the callbacks below: it checks the arguments of an incoming call
// against these signatures before a handler runs, so the g_variant_get formats there can rely on
// them. A changed signature here needs the matching format or return value changed in the handler
// too.
constexpr const char* INTERFACES_XML = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)XML";

// A failed call that left no error set still gives a readable message.
std::string error_text(const GErrorPtr& error) {
    return error ? std::string(error->message) : std::string("unknown error");
}

// Parsed on the first call and kept for the rest of the process, because the interface
// descriptions looked up in it are borrowed pointers into this tree, not copies.
GDBusNodeInfo* interfaces() {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTERFACES_XML, nullptr);
    return info;
}

// dbusmenu labels mark mnemonics with "_"; a literal one is written twice.
std::string menu_label(const std::string& label) {
    std::string out;
    for (char c : label) {
        out += c;
        // For example "push_to_talk" becomes "push__to__talk", which the host shows with single
        // underscores and no mnemonic.
        if (c == '_') out += '_';
    }
    return out;
}

// The picture drawn at every size, as the pixmaps' ARGB32 pixels in network byte order; none
// for no picture, or a size it was not drawn at.
std::vector<TrayImage> pixmaps_of(const TrayPicture& picture) {
    std::vector<TrayImage> pixmaps;
    // Without a picture function the list is empty, which icon_pixmaps() turns into an empty but
    // correctly typed array.
    if (!picture) return pixmaps;
    for (uint32_t size : TRAY_PIXMAP_SIZES) {
        TrayImage image = picture(size);
        // A picture that comes back in another size or with a short buffer is left out and the
        // other sizes still go out. At size 22 the buffer must hold exactly 22 * 22 * 4 = 1936
        // bytes; this keeps the edge sent to the host in step with the number of bytes.
        if (image.size != size || image.rgba.size() != static_cast<size_t>(size) * size * 4) continue;
        std::vector<uint8_t>& pixels = image.rgba;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            // Rotates each pixel in place from R, G, B, A to A, R, G, B. Alpha is saved first and
            // the colours move from the back to the front, so none is overwritten before it is
            // copied: 10, 20, 30, 255 becomes 255, 10, 20, 30. Working byte by byte gives network
            // order on a machine of either endianness.
            const uint8_t alpha = pixels[i + 3];
            pixels[i + 3] = pixels[i + 2];
            pixels[i + 2] = pixels[i + 1];
            pixels[i + 1] = pixels[i];
            pixels[i] = alpha;
        }
        pixmaps.push_back(std::move(image));
    }
    return pixmaps;
}

// One (width, height, pixels) per size.
GVariant* icon_pixmaps(const std::vector<TrayImage>& pixmaps) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const TrayImage& image : pixmaps) {
        // GLib copies the bytes into the variant, so the stored pixmaps may be replaced while a
        // reply is still being sent. The new variant is floating and the builder takes it over
        // through "@ay", so it needs no unref here.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.rgba.data(), image.rgba.size(), 1);
        const auto edge = static_cast<int32_t>(image.size);
        g_variant_builder_add(&builder, "(ii@ay)", edge, edge, bytes);
    }
    return g_variant_builder_end(&builder);
}

// The element type must be given, since GLib cannot infer it from an empty array.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Tells whether the host asked for a property. In dbusmenu an empty name list asks for all of
// them, and a null list, which GetProperty passes, is treated the same way.
bool wanted(GVariant* property_names, const char* name) {
    if (property_names == nullptr || g_variant_n_children(property_names) == 0) return true;
    GVariantIter iter;
    g_variant_iter_init(&iter, property_names);
    const char* candidate = nullptr;
    while (g_variant_iter_next(&iter, "&s", &candidate)) {
        if (g_strcmp0(candidate, name) == 0) return true;
    }
    return false;
}

// The published item with its menu. Destroying it takes the item off the bus, which the
// watcher sees as the name going away. Main thread only.
class SniTrayIcon final : public TrayIcon {
public:
    // Draws the icon at its sizes but leaves the bus alone; publish() does that part and can
    // report failure. The handlers are shared with the kit and the pointers must not be null, as
    // the event methods dereference them without a check; the kit's menu_handler() and
    // icon_handler() see to that.
    SniTrayIcon(GDBusConnection* connection, std::string bus_name, const TrayIconSpec& spec,
                std::shared_ptr<const TrayMenuHandler> on_menu, std::shared_ptr<const TrayIconHandler> on_icon)
        : connection_(ref_object(connection)),
          bus_name_(std::move(bus_name)),
          spec_(spec),
          pixmaps_(pixmaps_of(spec.picture)),
          on_menu_(std::move(on_menu)),
          on_icon_(std::move(on_icon)) {}

    // Never waits on the bus past CALL_TIMEOUT_MS: the reply to ReleaseName also means that
    // everything sent before it has been written, so no flush follows.
    ~SniTrayIcon() override {
        // The watch goes first, so that no watcher callback is started for an object being torn
        // down. The connection is the process-wide shared one and outlives this icon, so whatever
        // was registered with `this` as user data has to be removed by hand. An id of 0 means that
        // step was not reached, which happens when publish() failed part way.
        if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
        if (item_registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), item_registration_);
        if (menu_registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), menu_registration_);
        GVariantPtr reply(g_dbus_connection_call_sync(connection_.get(), "org.freedesktop.DBus",
                                                      "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                                                      g_variant_new("(s)", bus_name_.c_str()), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, nullptr));
    }

    // Called once, before the icon is used. The order matters: the objects are exported first,
    // then the name is taken, then the watcher is told, so a host that reacts to the name or the
    // registration finds objects to read. On failure it undoes nothing itself; the destructor
    // removes what was already registered.
    Status publish() {
        // The null third entry is the property setter: the properties in the XML are all
        // read-only, so GDBus has no write to pass on.
        static const GDBusInterfaceVTable item_vtable{
            &SniTrayIcon::on_item_call, &SniTrayIcon::on_item_property, nullptr, {}};
        static const GDBusInterfaceVTable menu_vtable{
            &SniTrayIcon::on_menu_call, &SniTrayIcon::on_menu_property, nullptr, {}};
        GErrorPtr error;
        item_registration_ = g_dbus_connection_register_object(
            connection_.get(), ITEM_PATH, g_dbus_node_info_lookup_interface(interfaces(), "org.kde.StatusNotifierItem"),
            &item_vtable, this, nullptr, error.out());
        // GDBus allows one object per path and interface on a connection. As the path is fixed and
        // the connection shared, a second icon gets this failure while the first is still
        // published.
        if (item_registration_ == 0) return failure("cannot publish the tray item: " + error_text(error));
        menu_registration_ = g_dbus_connection_register_object(
            connection_.get(), MENU_PATH, g_dbus_node_info_lookup_interface(interfaces(), "com.canonical.dbusmenu"),
            &menu_vtable, this, nullptr, error.out());
        if (menu_registration_ == 0) return failure("cannot publish the tray menu: " + error_text(error));

        GVariantPtr owned(g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", bus_name_.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, error.out()));
        if (!owned) return failure("cannot own " + bus_name_ + ": " + error_text(error));
        guint32 outcome = 0;
        g_variant_get(owned.get(), "(u)", &outcome);
        // With the do-not-queue flag, a name held by someone else is answered with another code at
        // once instead of a place in a queue. The call itself has then succeeded, so this check is
        // needed besides the one on the reply.
        if (outcome != 1 /* DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER */) return failure(bus_name_ + " is taken");

        // The watcher there now, if any, shows the item at once; a watcher that appears later, or
        // one that replaces it (a restarted tray host, which forgets the item), gets it registered.
        if (const auto owner = watcher_owner()) {
            if (auto registered = register_with_watcher(); !registered) return registered;
            registered_with_ = *owner;
        }
        g_dbus_connection_emit_signal(connection_.get(), nullptr, MENU_PATH, "com.canonical.dbusmenu", "LayoutUpdated",
                                      g_variant_new("(ui)", MENU_REVISION, 0), nullptr);
        // The watch also reports the present owner, soon after it starts and from the main loop.
        // registered_with_ must be set by then, or the item would be registered twice with the
        // same watcher.
        watch_id_ = g_bus_watch_name_on_connection(connection_.get(), WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   &SniTrayIcon::on_watcher_appeared, &SniTrayIcon::on_watcher_vanished,
                                                   this, nullptr);
        return {};
    }

    // The host reads the properties again on the signals. GDBus's own thread writes them out: a
    // flush per change piles up in GLib (2.74) until the connection stops. Each size is drawn
    // here, once per change, not on every read.
    void set_picture(const TrayPicture& picture, const std::string& tooltip) override {
        // The new state is stored before the signals go out, because the host answers a signal by
        // reading the properties. NewTitle belongs to the set since Title is served from the
        // tooltip as well.
        pixmaps_ = pixmaps_of(picture);
        spec_.tooltip = tooltip;
        for (const char* signal : {"NewIcon", "NewToolTip", "NewTitle"}) emit_item_signal(signal, nullptr);
    }

    // The host shows the attention icon while the status is NeedsAttention.
    void show_attention(const TrayPicture& picture) override {
        // Taken before the assignment, so that replacing the picture of a running request sends
        // only the new icon and does not announce the status again. A picture that yields no
        // pixmaps still counts as asking for attention, as the status depends on attention_
        // holding a value, not on its contents.
        const bool was_asking = attention_.has_value();
        attention_ = pixmaps_of(picture);
        emit_item_signal("NewAttentionIcon", nullptr);
        if (!was_asking) emit_item_signal("NewStatus", g_variant_new("(s)", "NeedsAttention"));
    }

    void clear_attention() override {
        // Clearing twice, or without a request, sends nothing. After the reset the Status property
        // already reads Active when the host reacts to the signal.
        if (!attention_) return;
        attention_.reset();
        emit_item_signal("NewStatus", g_variant_new("(s)", "Active"));
    }

    // True means a watcher accepted the item and still owns its name. It can change in either
    // direction while the main loop runs, as panels come and go.
    bool is_shown() const override { return !registered_with_.empty(); }

private:
    static constexpr guint32 MENU_REVISION = 1;
    static constexpr int32_t ROOT_ID = 0;

    // The null destination broadcasts the signal to whoever listens. `parameters` is null for a
    // signal without arguments, or a floating tuple that GDBus takes over.
    void emit_item_signal(const char* signal, GVariant* parameters) {
        g_dbus_connection_emit_signal(connection_.get(), nullptr, ITEM_PATH, "org.kde.StatusNotifierItem", signal,
                                      parameters, nullptr);
    }

    // Blocks until the watcher replies or the time limit passes, and leaves registered_with_
    // alone; each caller records the owner only after success.
    Status register_with_watcher() {
        GErrorPtr error;
        GVariantPtr reply(g_dbus_connection_call_sync(connection_.get(), WATCHER_NAME, WATCHER_PATH, WATCHER_NAME,
                                                      "RegisterStatusNotifierItem",
                                                      g_variant_new("(s)", bus_name_.c_str()), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, error.out()));
        if (!reply) return failure("the tray host refused the item: " + error_text(error));
        return {};
    }

    // The watcher's unique name, when one is on the bus.
    std::optional<std::string> watcher_owner() const {
        GVariantPtr reply(g_dbus_connection_call_sync(connection_.get(), "org.freedesktop.DBus",
                                                      "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                                                      g_variant_new("(s)", WATCHER_NAME), G_VARIANT_TYPE("(s)"),
                                                      G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, nullptr));
        // With no owner the bus answers with an error, so no reply means no watcher. A call that
        // times out is treated the same way, and the watch started later in publish() can still
        // find the watcher.
        if (!reply) return std::nullopt;
        const char* owner = nullptr;
        g_variant_get(reply.get(), "(&s)", &owner);
        // The "&s" string points into the reply, which is freed on return, hence the copy.
        return std::string(owner);
    }

    static void on_watcher_appeared(GDBusConnection*, const char*, const char* owner, gpointer self) {
        auto* icon = static_cast<SniTrayIcon*>(self);
        if (icon->registered_with_ == owner) return;  // the watcher the item was registered with at the start
        // Cleared before the attempt, so a new watcher that refuses the item leaves the icon
        // marked as not shown rather than credited to the old owner.
        icon->registered_with_.clear();
        if (icon->register_with_watcher()) icon->registered_with_ = owner;
    }

    static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
        static_cast<SniTrayIcon*>(self)->registered_with_.clear();
    }

    // Menu items are numbered from 1 in display order; 0 is the root.
    GVariant* item_properties(int32_t id, GVariant* property_names) const {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        // Adds a property if the host asked for it. The value has been built by the time the name
        // is checked, so an unwanted one is sunk and released here; otherwise its floating
        // reference would leak.
        auto add = [&](const char* name, GVariant* value) {
            if (wanted(property_names, name)) {
                g_variant_builder_add(&builder, "{sv}", name, value);
            } else {
                g_variant_unref(g_variant_ref_sink(value));
            }
        };
        if (id == ROOT_ID) {
            // Marks the root as having children; the entries themselves are sent by layout().
            add("children-display", g_variant_new_string("submenu"));
        } else if (const auto* item = std::get_if<TrayMenuItem>(&spec_.menu[static_cast<size_t>(id - 1)])) {
            add("label", g_variant_new_string(menu_label(item->label).c_str()));
            add("enabled", g_variant_new_boolean(TRUE));
            add("visible", g_variant_new_boolean(TRUE));
        } else {
            add("type", g_variant_new_string("separator"));
            add("visible", g_variant_new_boolean(TRUE));
        }
        return g_variant_builder_end(&builder);
    }

    // Ids come from another process, so this guards each use of one as an index. With three
    // entries, 0 to 3 are valid. The lower bound is tested first because a negative id cast to
    // size_t would become a huge number.
    bool is_menu_id(int32_t id) const { return id >= ROOT_ID && static_cast<size_t>(id) <= spec_.menu.size(); }

    // Builds the (id, properties, children) node of dbusmenu. The menu has one level, so only the
    // root gets children. Depth 0 asks for the node alone and -1 for no limit: with -1 the root
    // passes the test and its entries get -2, which has no effect as they are not the root. The
    // result is floating, for the caller to hand on.
    GVariant* layout(int32_t id, int32_t depth, GVariant* property_names) const {
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
        if (id == ROOT_ID && depth != 0) {
            for (size_t i = 1; i <= spec_.menu.size(); ++i) {
                g_variant_builder_add(&children, "v", layout(static_cast<int32_t>(i), depth - 1, property_names));
            }
        }
        return g_variant_new("(i@a{sv}@av)", id, item_properties(id, property_names), g_variant_builder_end(&children));
    }

    void menu_event(int32_t id, const char* event_id) const {
        // Other events, such as hovering or the menu opening, are ignored, and so are the root and
        // unknown ids. A click on a separator gets past this line but holds no item and is dropped
        // below.
        if (g_strcmp0(event_id, "clicked") != 0 || id == ROOT_ID || !is_menu_id(id)) return;
        const auto* item = std::get_if<TrayMenuItem>(&spec_.menu[static_cast<size_t>(id - 1)]);
        // The pointer is set but the handler it points to may be empty, when the client gave none,
        // so it is tested before the call. It receives the client's own item id, not the menu
        // number.
        if (item != nullptr && *on_menu_) (*on_menu_)(item->id);
    }

    void icon_event(TrayIconEvent event) const {
        if (*on_icon_) (*on_icon_)(event);
    }

    static void on_item_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                             GDBusMethodInvocation* invocation, gpointer self) {
        auto* icon = static_cast<SniTrayIcon*>(self);
        // Replies before running the handler, so the host does not wait for whatever the client
        // does with the click. ContextMenu and Scroll get the same empty reply and are not
        // reported.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (g_strcmp0(method, "Activate") == 0) {
            icon->icon_event(TrayIconEvent::LeftClickReleased);
        } else if (g_strcmp0(method, "SecondaryActivate") == 0) {
            icon->icon_event(TrayIconEvent::Other);
        }
    }

    static GVariant* on_item_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                      GError**, gpointer self) {
        const auto* icon = static_cast<SniTrayIcon*>(self);
        const std::string property = name;
        if (property == "Category") return g_variant_new_string("ApplicationStatus");
        if (property == "Id") return g_variant_new_string("tavi");
        if (property == "Title") return g_variant_new_string(icon->spec_.tooltip.c_str());
        if (property == "Status") return g_variant_new_string(icon->attention_ ? "NeedsAttention" : "Active");
        if (property == "WindowId") return g_variant_new_int32(0);
        if (property == "IconPixmap") return icon_pixmaps(icon->pixmaps_);
        // Only answers while attention is asked for; otherwise the name falls through to the next
        // line and gets an empty array.
        if (property == "AttentionIconPixmap" && icon->attention_) return icon_pixmaps(*icon->attention_);
        if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return no_pixmaps();
        if (property == "ToolTip") {
            return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), icon->spec_.tooltip.c_str(), "");
        }
        if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (property == "Menu") return g_variant_new_object_path(MENU_PATH);
        // The four names left over are all of type "s" in the XML. A property added there with
        // another type needs its own branch above, as the returned value must match the declared
        // type.
        return g_variant_new_string("");  // the icon, overlay, attention and movie names
    }

    static void on_menu_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        const auto* icon = static_cast<SniTrayIcon*>(self);
        const std::string name = method;
        // Each branch must answer the invocation exactly once, error paths included; answering
        // also uses the invocation up, so it must not be touched afterwards.
        if (name == "GetLayout") {
            int32_t parent = 0;
            int32_t depth = 0;
            GVariant* property_names = nullptr;
            g_variant_get(parameters, "(ii@as)", &parent, &depth, &property_names);
            // "@as" hands out a reference of its own, which this pointer releases on every way out
            // of the branch.
            GVariantPtr names(property_names);
            if (!icon->is_menu_id(parent)) {
                g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                      "no menu item %d", parent);
                return;
            }
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(u@(ia{sv}av))", MENU_REVISION, icon->layout(parent, depth, names.get())));
        } else if (name == "GetGroupProperties") {
            GVariant* ids = nullptr;
            GVariant* property_names = nullptr;
            g_variant_get(parameters, "(@ai@as)", &ids, &property_names);
            GVariantPtr id_list(ids);
            GVariantPtr names(property_names);
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
            GVariantIter iter;
            g_variant_iter_init(&iter, id_list.get());
            int32_t id = 0;
            while (g_variant_iter_next(&iter, "i", &id)) {
                // Unknown ids are skipped rather than failing the whole call: with three menu
                // entries, a request for 1, 2 and 9 is answered for 1 and 2.
                if (icon->is_menu_id(id)) {
                    g_variant_builder_add(&builder, "(i@a{sv})", id, icon->item_properties(id, names.get()));
                }
            }
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
        } else if (name == "GetProperty") {
            int32_t id = 0;
            const char* property = nullptr;
            g_variant_get(parameters, "(i&s)", &id, &property);
            // Builds the full set of the item's properties and picks one from it, so the values
            // match those of GetLayout. item_properties() returns a floating variant, so it is
            // sunk here before the pointer takes ownership. An unknown id gives null, which leads
            // to the same error as an unknown property.
            GVariantPtr all(icon->is_menu_id(id) ? g_variant_ref_sink(icon->item_properties(id, nullptr)) : nullptr);
            GVariantPtr value(all ? g_variant_lookup_value(all.get(), property, nullptr) : nullptr);
            if (!value) {
                g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                      "no property %s on item %d", property, id);
                return;
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
        } else if (name == "Event") {
            int32_t id = 0;
            const char* event_id = nullptr;
            g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
            // The string is borrowed from the call's parameters, which may be freed once the
            // invocation has been answered, so it is copied for use after the reply.
            const std::string event = event_id;
            g_dbus_method_invocation_return_value(invocation, nullptr);
            icon->menu_event(id, event.c_str());
        } else if (name == "EventGroup") {
            GVariant* events = nullptr;
            g_variant_get(parameters, "(@a(isvu))", &events);
            GVariantPtr event_list(events);
            // The reply goes out before the events are handled, with an empty error list, even if
            // some ids are unknown; menu_event() ignores those. event_list holds its own
            // reference, so the borrowed event names below stay valid after the reply.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
            GVariantIter iter;
            g_variant_iter_init(&iter, event_list.get());
            int32_t id = 0;
            const char* event_id = nullptr;
            while (g_variant_iter_next(&iter, "(i&svu)", &id, &event_id, nullptr, nullptr))
                icon->menu_event(id, event_id);
        } else if (name == "AboutToShow") {
            // The layout does not change after the icon is made, so the host has no need to fetch
            // it again before showing the menu. AboutToShowGroup gives the same answer with empty
            // lists.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        } else if (name == "AboutToShowGroup") {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                          g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
        } else {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                                  method);
        }
    }

    static GVariant* on_menu_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                      GError**, gpointer) {
        const std::string property = name;
        if (property == "Version") return g_variant_new_uint32(3);
        if (property == "TextDirection") return g_variant_new_string("ltr");
        if (property == "Status") return g_variant_new_string("normal");
        // An empty string array, as the XML declares "as" for the one property left; a length of 0
        // lets GLib accept the null pointer.
        return g_variant_new_strv(nullptr, 0);  // IconThemePath
    }

    GObjectPtr<GDBusConnection> connection_;
    std::string bus_name_;
    // Only the tooltip changes after construction. The menu must stay as it is, because item ids
    // are positions in it and MENU_REVISION is constant.
    TrayIconSpec spec_;
    std::vector<TrayImage> pixmaps_;  // the icon at every size, ARGB
    std::shared_ptr<const TrayMenuHandler> on_menu_;
    std::shared_ptr<const TrayIconHandler> on_icon_;
    guint item_registration_ = 0;
    guint menu_registration_ = 0;
    guint watch_id_ = 0;
    std::string registered_with_;  // the unique name of the watcher that shows the item; empty: none
    std::optional<std::vector<TrayImage>> attention_;  // the attention picture, ARGB, while asked for
};

// Makes the icons and holds the handlers they share. An icon keeps its own reference to the
// handlers, so it can outlive the kit.
class SniTrayKit final : public TrayKit {
public:
    void set_handlers(TrayMenuHandler on_menu, TrayIconHandler on_icon) override {
        // Makes new handler objects instead of changing the present ones, so icons made earlier
        // keep those they were given. Handlers therefore have to be set before create_tray_icon()
        // to reach its icon.
        on_menu_ = std::make_shared<const TrayMenuHandler>(std::move(on_menu));
        on_icon_ = std::make_shared<const TrayIconHandler>(std::move(on_icon));
    }

    Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TrayIconSpec& spec) override {
        GErrorPtr error;
        GObjectPtr<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
        if (!connection) return failure("no D-Bus session bus: " + error_text(error));

        const std::string bus_name =
            "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++items_made_);
        auto icon = std::make_unique<SniTrayIcon>(connection.get(), bus_name, spec, menu_handler(), icon_handler());
        // Returning here destroys the half-published icon, and its destructor takes back the
        // objects and the name.
        if (auto published = icon->publish(); !published) return failure(published.error());
        return std::unique_ptr<TrayIcon>(std::move(icon));
    }

private:
    std::shared_ptr<const TrayMenuHandler> menu_handler() {
        // Before set_handlers() an icon gets an empty handler rather than a null pointer, so its
        // events are dropped without a call. icon_handler() does the same.
        if (!on_menu_) on_menu_ = std::make_shared<const TrayMenuHandler>();
        return on_menu_;
    }
    std::shared_ptr<const TrayIconHandler> icon_handler() {
        if (!on_icon_) on_icon_ = std::make_shared<const TrayIconHandler>();
        return on_icon_;
    }

    std::shared_ptr<const TrayMenuHandler> on_menu_;
    std::shared_ptr<const TrayIconHandler> on_icon_;
    unsigned items_made_ = 0;
};

}  // namespace

// Does not touch the bus yet: a missing session bus shows up as a failure of create_tray_icon().
std::unique_ptr<TrayKit> create_tray_kit() { return std::make_unique<SniTrayKit>(); }

}  // namespace tavi::platform
