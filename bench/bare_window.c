/* The reference of the desktop benchmarks: a GTK 3 window holding one WebKitGTK 4.1 view that
 * loads one page, and nothing else. Its profile lies in the folder given, as the client's does, its
 * view composites with the client's hardware-acceleration policy (always) and it checks spelling as
 * the client does, in the languages of the messages locale: "en_US.UTF-8" asks for "en_US" and "en"
 * (the spell checker and its dictionary are some 7 MiB of the process).
 *
 *   bare_window <url> <profile folder> [--answer]
 *
 * With --answer it also answers the page's requests as the client's bridge does, and nothing
 * more: a script message "req:<id>:<request>" on the channel "tavi" is answered at once, in the
 * message's handler, by evaluating the script the client evaluates for its reply to "cap:list".
 *
 * Built by bench/desktop_session.py with: cc -O2 bare_window.c $(pkg-config --cflags --libs
 * gtk+-3.0 webkit2gtk-4.1) */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

#define REPLY_SCRIPT "window.__taviIpcResolve && window.__taviIpcResolve(%" G_GUINT64_FORMAT ",{\"ok\":false,\"sources\":[]});\n;(function () {});"

static void on_message(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer view) {
    (void)manager;
    JSCValue *value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    gchar *text = jsc_value_to_string(value);
    guint64 id = 0;
    if (g_str_has_prefix(text, "req:")) id = g_ascii_strtoull(text + 4, NULL, 10);
    g_free(text);
    if (id == 0) return;
    gchar *script = g_strdup_printf(REPLY_SCRIPT, id);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(script);
}

/* The messages locale's language with and without its territory, as the client asks for them:
 * LC_ALL, LC_MESSAGES or LANG, "C" and "POSIX" read as en_US. */
static void enable_spell_checking(WebKitWebContext *context) {
    const char *locale = NULL;
    const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (size_t i = 0; i < G_N_ELEMENTS(names) && locale == NULL; ++i) {
        const char *value = g_getenv(names[i]);
        if (value != NULL && *value != '\0') locale = value;
    }
    gchar *regional = g_strndup(locale ? locale : "C", strcspn(locale ? locale : "C", ".@"));
    if (g_ascii_strcasecmp(regional, "C") == 0 || g_ascii_strcasecmp(regional, "POSIX") == 0) {
        g_free(regional);
        regional = g_strdup("en_US");
    }
    gchar *language = g_strndup(regional, strcspn(regional, "_"));
    const char *languages[] = {regional, g_strcmp0(language, regional) != 0 ? language : NULL, NULL};
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, languages);
    g_free(language);
    g_free(regional);
}

static gboolean on_delete(GtkWidget *window, GdkEvent *event, gpointer data) {
    (void)window;
    (void)event;
    (void)data;
    gtk_main_quit();
    return TRUE;
}

int main(int argc, char **argv) {
    const gboolean answer = argc == 4 && g_strcmp0(argv[3], "--answer") == 0;
    if (argc != 3 && !answer) {
        fprintf(stderr, "usage: bare_window <url> <profile folder> [--answer]\n");
        return 2;
    }
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);

    gchar *data = g_build_filename(argv[2], "data", NULL);
    gchar *cache = g_build_filename(argv[2], "cache", NULL);
    WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, NULL);
    WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
    enable_spell_checking(context);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), NULL);

    WebKitUserContentManager *messages = webkit_user_content_manager_new();
    GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              messages, NULL));
    if (answer) {
        g_signal_connect(messages, "script-message-received::tavi", G_CALLBACK(on_message), view);
        webkit_user_content_manager_register_script_message_handler(messages, "tavi");
    }
    /* The client's acceleration policy, so that both composite alike. */
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    const GdkRGBA background = {0x10 / 255.0, 0x12 / 255.0, 0x16 / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);

    gtk_main();

    gtk_widget_destroy(window);
    g_object_unref(messages);
    g_object_unref(context);
    g_object_unref(manager);
    g_free(cache);
    g_free(data);
    return EXIT_SUCCESS;
}
