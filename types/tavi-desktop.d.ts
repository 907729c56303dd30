// Types of the page API that the Tavi desktop client gives every page it shows:
// window.taviDesktop, and the events the client delivers to window.__taviDesktopEvent.
//
// Use: copy this file into the web app (or reference it) and check for the object first, since
// the same page also runs in ordinary browsers:
//
//   /// <reference path="./tavi-desktop.d.ts" />
//   if (window.taviDesktop) {
//     window.__taviDesktopEvent = (event) => { if (event.type === "ptt") talk(event.active); };
//     window.taviDesktop.ready();
//   }
//
// Every function posts its message and returns at once; the client answers none of them except
// the two capture requests and the two start-at-login requests, whose promises are only ever
// resolved (never rejected). The client takes messages only from a page that may ask: the
// top-level document of the server the client loaded itself (and where that server's own
// redirects led), or the client's own picker and load-error pages. A message from any other
// sender (a frame, or a page of another origin that a link led to) is dropped without a reply:
// there the other calls do nothing and these four promises never settle, for the life of the
// document.

/** Options of {@link TaviDesktop.setGlobalHotkeys}. */
interface TaviHotkeyOptions {
  /** Push-to-talk on when truthy. */
  pttEnabled?: boolean;
  /**
   * The key as a KeyboardEvent.code name ("KeyV", "Digit1", "F5", "Space", "Mouse4", ...);
   * characters outside A-Z, a-z and 0-9 are dropped. Default "KeyV".
   */
  pttKey?: string;
}

/** Options of {@link TaviDesktop.startNativeCapture}. */
interface TaviCaptureOptions {
  /** "window" captures a window; anything else a display. */
  kind?: "window" | "display";
  id?: number;
  width?: number;
  height?: number;
  fps?: number;
  audio?: boolean;
}

/** The reply to {@link TaviDesktop.listCaptureSources}: native capture is not offered, so no sources. */
interface TaviCaptureSourcesReply {
  ok: false;
  sources: [];
}

/** The reply to {@link TaviDesktop.startNativeCapture}. */
interface TaviCaptureStartReply {
  ok: false;
  error: "unsupported";
}

/** window.taviDesktop: present only inside the desktop client. */
interface TaviDesktop {
  /** The client's version, e.g. "0.5.0". */
  readonly version: string;
  /** This page's origin on http and https pages; elsewhere the server the client started with. */
  readonly serverUrl: string;
  /** The client's built-in default server, https without a trailing slash. */
  readonly defaultUrl: string;
  readonly hasNativeCapture: false;
  readonly hasGlobalHotkeys: true;
  readonly hasTray: true;

  /** Asks for an update check; progress arrives as update events. */
  checkUpdate(): void;
  /** Installs the release found by the last check (checking first when there is none) and restarts. */
  installUpdate(): void;
  /** Shows the client's server picker page (also Ctrl+Shift+S). */
  pickServer(): void;
  /**
   * Says the page is ready for events: the client then sends the last update event again and a
   * deep link that arrived before the page was ready.
   */
  ready(): void;
  /** Opens an http or https address in the system's browser; other addresses are ignored. */
  openExternal(url?: string | URL | null): void;
  openScreenSettings(): void;
  /** Turns the system-wide push-to-talk key on or off (no argument: off, key "KeyV"). */
  setGlobalHotkeys(options?: TaviHotkeyOptions): void;
  listCaptureSources(): Promise<TaviCaptureSourcesReply>;
  startNativeCapture(options?: TaviCaptureOptions): Promise<TaviCaptureStartReply>;
  stopNativeCapture(): void;
  /**
   * Shows the number of unread messages on the tray icon and the taskbar or dock entry ("99+"
   * past 99); 0 clears it. An integer 0 to 9999; anything else is ignored. The count stays through
   * reloads, new pages and hiding the window until a page sets another.
   */
  setUnreadCount(count: number): void;
  /** Makes the taskbar or dock entry ask for attention until the window is next activated; nothing while it is in front. */
  requestAttention(): void;
  /**
   * Whether the client starts, hidden in the tray, when the user logs in. Never settles in a page
   * that may not ask (see the top of this file).
   */
  getStartAtLogin(): Promise<boolean>;
  /**
   * Switches starting at login on or off; resolves with the state afterwards, which is false (and
   * nothing changed) where the client cannot start itself at login. Never settles, and changes
   * nothing, in a page that may not ask (see the top of this file).
   */
  setStartAtLogin(on: boolean): Promise<boolean>;
}

/** The push-to-talk key went down (true) or up (false). */
interface TaviPttEvent { type: "ptt"; active: boolean; }
/** The tray's mute item was clicked. */
interface TaviToggleMuteEvent { type: "toggle_mute"; }
/** The tray's deafen item was clicked. */
interface TaviToggleDeafenEvent { type: "toggle_deafen"; }
/** An invite or add link reached the client; an absent code is the empty string. */
interface TaviDeepLinkEvent { type: "deep_link"; invite: string; add: string; }
/** An update check started. */
interface TaviCheckingEvent { type: "checking"; }
/** No newer release. */
interface TaviUpToDateEvent { type: "up_to_date"; }
/** A newer release: its version, the running version and which site published it. */
interface TaviUpdateAvailableEvent {
  type: "update_available";
  version: string;
  current: string;
  mirror: "moscow" | "london" | "custom";
}
/** The installation started. */
interface TaviUpdatingEvent { type: "updating"; }
/** The installation succeeded; the client restarts. */
interface TaviRestartingEvent { type: "restarting"; }
/** A check (showBar false) or an installation (showBar true) failed, with the message. */
interface TaviUpdateErrorEvent { type: "error"; error: string; showBar: boolean; }

/** Every event the client delivers to window.__taviDesktopEvent. */
type TaviDesktopEvent =
  | TaviPttEvent
  | TaviToggleMuteEvent
  | TaviToggleDeafenEvent
  | TaviDeepLinkEvent
  | TaviCheckingEvent
  | TaviUpToDateEvent
  | TaviUpdateAvailableEvent
  | TaviUpdatingEvent
  | TaviRestartingEvent
  | TaviUpdateErrorEvent;

interface Window {
  /** Present only inside the desktop client. */
  readonly taviDesktop?: TaviDesktop;
  /** Defined by the page to receive the client's events; the client never defines it. */
  __taviDesktopEvent?: (event: TaviDesktopEvent) => void;
}
