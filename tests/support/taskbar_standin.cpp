// The shell's taskbar list (CLSID_TaskbarList, ITaskbarList3) as the Windows end-to-end tests play
// it: an in-process COM server, registered in the test's Wine prefix in place of Wine's, that
// appends one JSON line per SetOverlayIcon call to the file named by TAVI_TASKBAR_LOG:
//   {"call":"SetOverlayIcon","icon":true,"size":16,"rgba":"<hex>","description":"3 unread"}
// and per SetProgressState and SetProgressValue call:
//   {"call":"SetProgressState","state":2}  (TBPF_NOPROGRESS 0, INDETERMINATE 1, NORMAL 2, ERROR 4, PAUSED 8)
//   {"call":"SetProgressValue","completed":300,"total":1000}
// and one {"call":"<method>"} line for each other method. Every method succeeds.

#include <windows.h>

#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

LONG objects = 0;

void append_line(const std::string& line) {
    const char* path = std::getenv("TAVI_TASKBAR_LOG");
    if (path == nullptr) return;
    if (FILE* file = std::fopen(path, "ab")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

std::string utf8(const wchar_t* text) {
    if (text == nullptr) return "";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The icon's colour pixels as hex RGBA, rows from the top; "" when they cannot be read.
std::string icon_rgba(HICON icon, LONG& size) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return "";
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    size = bitmap.bmWidth;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = bitmap.bmWidth;
    header.bmiHeader.biHeight = -bitmap.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> bgra(static_cast<size_t>(bitmap.bmWidth) * static_cast<size_t>(bitmap.bmHeight) * 4);
    const HDC screen = GetDC(nullptr);
    const int rows =
        GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), bgra.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    if (rows != bitmap.bmHeight) return "";
    std::string hex;
    char digits[3];
    for (size_t i = 0; i < bgra.size(); i += 4) {
        for (const size_t channel : {i + 2, i + 1, i, i + 3}) {
            std::snprintf(digits, sizeof digits, "%02x", bgra[channel]);
            hex += digits;
        }
    }
    return hex;
}

class TaskbarList final : public ITaskbarList3 {
public:
    TaskbarList() { InterlockedIncrement(&objects); }
    ~TaskbarList() { InterlockedDecrement(&objects); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_ITaskbarList || iid == IID_ITaskbarList2 || iid == IID_ITaskbarList3) {
            *out = static_cast<ITaskbarList3*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE HrInit() override { return note("HrInit"); }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return note("AddTab"); }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return note("DeleteTab"); }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return note("ActivateTab"); }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return note("SetActiveAlt"); }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return note("MarkFullscreenWindow"); }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG completed, ULONGLONG total) override {
        append_line("{\"call\":\"SetProgressValue\",\"completed\":" + std::to_string(completed) +
                    ",\"total\":" + std::to_string(total) + "}");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG state) override {
        append_line("{\"call\":\"SetProgressState\",\"state\":" + std::to_string(static_cast<int>(state)) + "}");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return note("RegisterTab"); }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return note("UnregisterTab"); }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return note("SetTabOrder"); }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return note("SetTabActive"); }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override {
        return note("ThumbBarAddButtons");
    }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
        return note("ThumbBarUpdateButtons");
    }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return note("ThumbBarSetImageList"); }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return note("SetThumbnailTooltip"); }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return note("SetThumbnailClip"); }

    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON icon, LPCWSTR description) override {
        LONG size = 0;
        const std::string rgba = icon != nullptr ? icon_rgba(icon, size) : "";
        append_line(std::string("{\"call\":\"SetOverlayIcon\",\"icon\":") + (icon != nullptr ? "true" : "false") +
                    ",\"size\":" + std::to_string(size) + ",\"rgba\":" + json_string(rgba) +
                    ",\"description\":" + json_string(utf8(description)) + "}");
        return S_OK;
    }

private:
    static HRESULT note(const char* method) {
        append_line(std::string("{\"call\":\"") + method + "\"}");
        return S_OK;
    }

    LONG references_ = 1;
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* list = new TaskbarList();
        const HRESULT result = list->QueryInterface(iid, out);
        list->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(WINBOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (clsid != CLSID_TaskbarList) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, out);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return objects == 0 ? S_OK : S_FALSE; }
