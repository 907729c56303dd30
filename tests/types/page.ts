// A small page of the web app that uses every member of window.taviDesktop and reacts to every
// event, written as a web developer would against types/tavi-desktop.d.ts.

function show(line: string): void {
  document.body.append(line + "\n");
}

function onEvent(event: TaviDesktopEvent): void {
  switch (event.type) {
    case "ptt":
      show(event.active ? "talking" : "silent");
      break;
    case "toggle_mute":
    case "toggle_deafen":
      show(event.type);
      break;
    case "deep_link":
      show("invite " + event.invite + ", add " + event.add);
      break;
    case "checking":
    case "up_to_date":
    case "updating":
    case "restarting":
      show(event.type);
      break;
    case "update_available":
      show(event.current + " -> " + event.version + " from " + event.mirror);
      break;
    case "error":
      show((event.showBar ? "installation failed: " : "check failed: ") + event.error);
      break;
    default: {
      const unhandled: never = event;
      return unhandled;
    }
  }
}

async function useTheDesktop(desktop: TaviDesktop): Promise<void> {
  const facts: string = desktop.version + " " + desktop.serverUrl + " " + desktop.defaultUrl;
  const powers: boolean[] = [desktop.hasNativeCapture, desktop.hasGlobalHotkeys, desktop.hasTray];
  show(facts + " " + powers.join(","));

  window.__taviDesktopEvent = onEvent;
  desktop.ready();
  desktop.checkUpdate();
  desktop.installUpdate();
  desktop.pickServer();
  desktop.openExternal("https://example.org/");
  desktop.openExternal(new URL("https://example.org/page"));
  desktop.openExternal();
  desktop.openScreenSettings();
  desktop.setGlobalHotkeys({ pttEnabled: true, pttKey: "KeyB" });
  desktop.setGlobalHotkeys();

  const sources: TaviCaptureSourcesReply = await desktop.listCaptureSources();
  show(sources.ok + " " + sources.sources.length);
  const started: TaviCaptureStartReply = await desktop.startNativeCapture({ kind: "window", id: 3, width: 1920,
    height: 1080, fps: 60, audio: true });
  if (!started.ok) show(started.error);
  await desktop.startNativeCapture();
  desktop.stopNativeCapture();

  desktop.setUnreadCount(3);
  desktop.setUnreadCount(0);
  desktop.requestAttention();
  const startsAtLogin: boolean = await desktop.getStartAtLogin();
  const nowOn: boolean = await desktop.setStartAtLogin(!startsAtLogin);
  show("starts at login: " + nowOn);
}

// Outside the client there is no window.taviDesktop: the page must check.
if (window.taviDesktop) {
  void useTheDesktop(window.taviDesktop);
}
