; The per-user installer of the Tavi desktop client, built on Linux by tools/make-package:
;   makensis -DVERSION=<x.y.z> -DFILES=<release folder> -DOUTFILE=<installer> -DICON=<tavi.ico>
;            -DUNINSTALL_LAUNCHER=<uninstall.exe> [-DWITH_LOADER]
;            [-DSIGN_UNINSTALLER=<command that signs the file "%1" in place>] tavi-installer.nsi
; It installs into %LOCALAPPDATA%\Programs\Tavi without administrator rights, so that the client's
; own updater can replace its files there; a Start-menu shortcut and an uninstaller registered for
; the user. /S installs and uninstalls silently. The registered uninstall.exe
; (resources/windows/uninstall-launcher.c) runs this script's uninstaller, uninstall-core.exe, in
; place and waits for it, so that a silent uninstall's exit code is its outcome. The user's data
; (%APPDATA%\Tavi and the browser profile under %LOCALAPPDATA%\Tavi) is left alone by both.
;
; A running client (closing it keeps it in the tray) holds its files: both first ask every client
; of this installation to quit the way the Restart Manager asks a program to make way for an
; installer (WM_QUERYENDSESSION and WM_ENDSESSION with ENDSESSION_CLOSEAPP to each of its main
; windows; the client saves its state and ends), and wait for all of them and for the files to be
; free. A file that cannot be replaced fails the run (exit code 2) with a message that names it
; and says why; it is never skipped. A silent run that fails writes that message to a log beside
; it (see FailureLog); a silent install without the WebView2 Runtime installs and exits 3.

; A 64-bit installer for a 64-bit client (and Wine's 64-bit prefix runs it without wow64).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavi"
!define SCHEME_KEY "Software\Classes\tavi"
!define PUBLISHER "The Tavi developers"
!define MAIN_WINDOW_CLASS "TaviMainWindow"
!define ENDSESSION_CLOSEAPP 0x00000001
!define QUIT_WAIT_ROUNDS 150  ; of 100 ms: the client gets 15 seconds to end and free its files
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
!define EXIT_WITHOUT_WEBVIEW2 3  ; a silent install that finds no WebView2 Runtime (installed all the same)
!define START_AT_LOGIN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define START_AT_LOGIN_VALUE "Tavi"
; Where the WebView2 Runtime records its version ("pv"): per machine (its 32-bit view on 64-bit
; Windows, or the native one) or, installed without administrator rights, per user.
!define WEBVIEW2_CLIENT_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "Tavi"
OutFile "${OUTFILE}"
!ifdef SIGN_UNINSTALLER
  ; A signed installer carries a signed uninstaller: it is signed as it is written, before it is
  ; packed, and a failed signing fails the build.
  !uninstfinalize `${SIGN_UNINSTALLER}` = 0
!endif
InstallDir "$LOCALAPPDATA\Programs\Tavi"
ShowInstDetails nevershow
ShowUninstDetails nevershow
; A file that cannot be written offers Retry and Cancel, never Ignore; a silent run cancels.
AllowSkipFiles off

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tavi"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Tavi ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavi.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RUN_TAVI)"
!insertmacro MUI_PAGE_INSTFILES
; Without the runtime Tavi cannot show its window: "Run Tavi" is offered unticked then.
!define MUI_PAGE_CUSTOMFUNCTION_SHOW UntickRunWithoutWebView2
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

LangString RUN_TAVI ${LANG_ENGLISH} "Run Tavi"
LangString RUN_TAVI ${LANG_RUSSIAN} "Запустить Tavi"
LangString STILL_RUNNING ${LANG_ENGLISH} "Tavi is still running and did not quit when asked, so $R9 \
  cannot be replaced. Quit Tavi (its tray icon, Quit) and run this setup again."
LangString STILL_RUNNING ${LANG_RUSSIAN} "Tavi всё ещё работает и не завершилась по просьбе установщика, \
  поэтому файл $R9 нельзя заменить. Завершите Tavi (значок в трее, «Выход») и запустите установку снова."
LangString FILE_HELD ${LANG_ENGLISH} "$R9 cannot be replaced: another program has it open. Close that \
  program and run this setup again."
LangString FILE_HELD ${LANG_RUSSIAN} "Файл $R9 нельзя заменить: его держит открытым другая программа. \
  Закройте её и запустите установку снова."
LangString STILL_RUNNING_AT_REMOVAL ${LANG_ENGLISH} "Tavi is still running and did not quit when asked, \
  so $R9 cannot be removed. Quit Tavi (its tray icon, Quit) and uninstall it again."
LangString STILL_RUNNING_AT_REMOVAL ${LANG_RUSSIAN} "Tavi всё ещё работает и не завершилась по просьбе \
  программы удаления, поэтому файл $R9 нельзя удалить. Завершите Tavi (значок в трее, «Выход») и удалите её снова."
LangString FILE_HELD_AT_REMOVAL ${LANG_ENGLISH} "$R9 cannot be removed: another program has it open. Close \
  that program and uninstall Tavi again. Nothing was removed."
LangString FILE_HELD_AT_REMOVAL ${LANG_RUSSIAN} "Файл $R9 нельзя удалить: его держит открытым другая \
  программа. Закройте её и удалите Tavi снова. Ничего не удалено."
LangString NO_WEBVIEW2 ${LANG_ENGLISH} "Tavi is installed, but the Microsoft Edge WebView2 Runtime that it \
  needs to show its window is not installed on this computer. Install the runtime from \
  ${WEBVIEW2_DOWNLOAD} and then start Tavi."
LangString NO_WEBVIEW2 ${LANG_RUSSIAN} "Tavi установлена, но на этом компьютере нет среды Microsoft Edge \
  WebView2 Runtime, без которой Tavi не может показать своё окно. Установите её со страницы \
  ${WEBVIEW2_DOWNLOAD} и затем запустите Tavi."

; $R0: the next main window after window $R0 (0: the first) whose process runs this
; installation's tavi.exe, or 0. A client of a copy elsewhere holds none of these files.
!macro NEXT_CLIENT_WINDOW_FUNCTION prefix
Function ${prefix}NextClientWindow
  ${Do}
    FindWindow $R0 "${MAIN_WINDOW_CLASS}" "" 0 $R0
    ${If} $R0 = 0
      ${Break}
    ${EndIf}
    StrCpy $R4 0
    System::Call "user32::GetWindowThreadProcessId(p R0, *i .R4) i"
    System::Call "kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i R4) p .R5"
    ${If} $R5 P<> 0
      StrCpy $R6 ""
      System::Call "kernel32::QueryFullProcessImageNameW(p R5, i 0, w .R6, *i ${NSIS_MAX_STRLEN}) i"
      System::Call "kernel32::CloseHandle(p R5) i"
      ${If} $R6 == "$INSTDIR\tavi.exe"
        ${Break}
      ${EndIf}
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro NEXT_CLIENT_WINDOW_FUNCTION ""
!insertmacro NEXT_CLIENT_WINDOW_FUNCTION "un."

; Asks every running client of this installation to quit, then waits until all their windows are
; gone. The windows are gathered first: one that ends while the rest are asked would cut a walk
; short that went on from it.
!macro QUIT_RUNNING_CLIENTS prefix
  StrCpy $R3 0
  StrCpy $R0 0
  ${Do}
    Call ${prefix}NextClientWindow
    ${If} $R0 = 0
      ${Break}
    ${EndIf}
    Push $R0
    IntOp $R3 $R3 + 1
  ${Loop}
  ${DoWhile} $R3 > 0
    Pop $R0
    SendMessage $R0 ${WM_QUERYENDSESSION} 0 ${ENDSESSION_CLOSEAPP} $R2 /TIMEOUT=5000
    SendMessage $R0 ${WM_ENDSESSION} 1 ${ENDSESSION_CLOSEAPP} $R2 /TIMEOUT=5000
    IntOp $R3 $R3 - 1
  ${Loop}
  StrCpy $R1 0
  ${Do}
    StrCpy $R0 0
    Call ${prefix}NextClientWindow
    ${If} $R0 = 0
    ${OrIf} $R1 >= ${QUIT_WAIT_ROUNDS}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $R1 $R1 + 1
  ${Loop}
!macroend

; Where a silent run that fails says why: "<installer>.log" beside the installer, and for the
; uninstaller "uninstall.exe.log" beside uninstall.exe (whether it runs in place or from a copy).
Var FailureLog

; Ends the run as failed with the message in $R8: a box (none when silent), the details and, when
; silent, the failure log for a script that reads the exit code.
!macro FAIL_WITH_MESSAGE_FUNCTION prefix
Function ${prefix}FailWithMessage
  ${If} ${Silent}
    ClearErrors
    FileOpen $R7 "$FailureLog" w
    ${IfNot} ${Errors}
      FileWriteUTF16LE /BOM $R7 "$R8$\r$\n"
      FileClose $R7
    ${EndIf}
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "$R8" /SD IDOK
  DetailPrint "$R8"
  Abort
FunctionEnd
!macroend
!insertmacro FAIL_WITH_MESSAGE_FUNCTION ""
!insertmacro FAIL_WITH_MESSAGE_FUNCTION "un."

; Waits until the installed file may be written (a process that is still ending holds it for a
; moment); fails the run with the reason when it stays held: a client of this installation that
; did not quit, or another program.
!macro REQUIRE_WRITABLE prefix name still_running held
  ${If} ${FileExists} "$INSTDIR\${name}"
    StrCpy $R1 0
    ${Do}
      ClearErrors
      FileOpen $R0 "$INSTDIR\${name}" a
      ${IfNot} ${Errors}
        FileClose $R0
        ${Break}
      ${EndIf}
      Sleep 100
      IntOp $R1 $R1 + 1
      ${If} $R1 >= ${QUIT_WAIT_ROUNDS}
        StrCpy $R9 "$INSTDIR\${name}"
        StrCpy $R0 0
        Call ${prefix}NextClientWindow
        ${If} $R0 = 0
          StrCpy $R8 "$(${held})"
        ${Else}
          StrCpy $R8 "$(${still_running})"
        ${EndIf}
        Call ${prefix}FailWithMessage
      ${EndIf}
    ${Loop}
  ${EndIf}
!macroend

Var WebView2Missing

; $R0: the version the WebView2 Runtime recorded, empty when none is installed.
!macro READ_WEBVIEW2_VERSION root key
  ${If} $R0 == ""
  ${OrIf} $R0 == "0.0.0.0"
    ClearErrors
    ReadRegStr $R0 ${root} "${key}" "pv"
    ${If} ${Errors}
      StrCpy $R0 ""
    ${EndIf}
  ${EndIf}
!macroend

Function WarnWithoutWebView2
  StrCpy $R0 ""
  !insertmacro READ_WEBVIEW2_VERSION HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT_KEY}"
  !insertmacro READ_WEBVIEW2_VERSION HKLM "SOFTWARE\${WEBVIEW2_CLIENT_KEY}"
  !insertmacro READ_WEBVIEW2_VERSION HKCU "Software\${WEBVIEW2_CLIENT_KEY}"
  ${If} $R0 == ""
  ${OrIf} $R0 == "0.0.0.0"
    StrCpy $WebView2Missing 1
    DetailPrint "$(NO_WEBVIEW2)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NO_WEBVIEW2)" /SD IDOK
    ${If} ${Silent}
      SetErrorLevel ${EXIT_WITHOUT_WEBVIEW2}
    ${EndIf}
  ${EndIf}
FunctionEnd

Function UntickRunWithoutWebView2
  ${If} $WebView2Missing = 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $WebView2Missing 0
  StrCpy $FailureLog "$EXEPATH.log"
  ${If} ${Silent}
    Delete "$FailureLog"  ; a reason left by an earlier run is not this run's
  ${EndIf}
FunctionEnd

Section "Tavi"
  SetShellVarContext current
  !insertmacro QUIT_RUNNING_CLIENTS ""
  !insertmacro REQUIRE_WRITABLE "" "tavi.exe" STILL_RUNNING FILE_HELD
  !insertmacro REQUIRE_WRITABLE "" "WebView2Loader.dll" STILL_RUNNING FILE_HELD
  SetOutPath "$INSTDIR"
  File "${FILES}\tavi.exe"
!ifdef WITH_LOADER
  File "${FILES}\WebView2Loader.dll"
!endif
  WriteUninstaller "$INSTDIR\uninstall-core.exe"
  File "/oname=uninstall.exe" "${UNINSTALL_LAUNCHER}"
  CreateShortCut "$SMPROGRAMS\Tavi.lnk" "$INSTDIR\tavi.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tavi"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavi.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0  ; in KB

  Call WarnWithoutWebView2
SectionEnd

; The files of one installed program and what its updater leaves beside them.
!macro REQUIRE_REMOVABLE_PROGRAM_FILE name
  !insertmacro REQUIRE_WRITABLE "un." "${name}" STILL_RUNNING_AT_REMOVAL FILE_HELD_AT_REMOVAL
  !insertmacro REQUIRE_WRITABLE "un." "${name}.old" STILL_RUNNING_AT_REMOVAL FILE_HELD_AT_REMOVAL
  !insertmacro REQUIRE_WRITABLE "un." "${name}.update" STILL_RUNNING_AT_REMOVAL FILE_HELD_AT_REMOVAL
  !insertmacro REQUIRE_WRITABLE "un." "${name}.part" STILL_RUNNING_AT_REMOVAL FILE_HELD_AT_REMOVAL
!macroend

!macro REMOVE_PROGRAM_FILE name
  Delete "$INSTDIR\${name}"
  Delete "$INSTDIR\${name}.old"
  Delete "$INSTDIR\${name}.update"
  Delete "$INSTDIR\${name}.part"
!macroend

Function un.onInit
  StrCpy $FailureLog "$INSTDIR\uninstall.exe.log"
  ${If} ${Silent}
    Delete "$FailureLog"
  ${EndIf}
FunctionEnd

; Nothing is removed until every file may go: a held file fails the run (exit code 2) with the
; installation whole and still registered.
Section "Uninstall"
  SetShellVarContext current
  !insertmacro QUIT_RUNNING_CLIENTS "un."
  !insertmacro REQUIRE_REMOVABLE_PROGRAM_FILE "tavi.exe"
  !insertmacro REQUIRE_REMOVABLE_PROGRAM_FILE "WebView2Loader.dll"

  !insertmacro REMOVE_PROGRAM_FILE "tavi.exe"
  !insertmacro REMOVE_PROGRAM_FILE "WebView2Loader.dll"
  ; Run in place by uninstall.exe, neither file can go now: uninstall.exe removes both and the
  ; folder once this run has succeeded. Run from a copy of itself, this run removes them.
  Delete "$INSTDIR\uninstall.exe"
  Delete "$INSTDIR\uninstall-core.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tavi.lnk"

  ; The client registers tavi:// for itself at every start, and its start-at-login value when the
  ; user asks for it; both go with this installation, but those a copy elsewhere made stay.
  ReadRegStr $0 HKCU "${SCHEME_KEY}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\tavi.exe" -- "%1"'
    DeleteRegKey HKCU "${SCHEME_KEY}"
  ${EndIf}
  ReadRegStr $0 HKCU "${START_AT_LOGIN_KEY}" "${START_AT_LOGIN_VALUE}"
  StrCpy $1 '"$INSTDIR\tavi.exe"'
  StrLen $2 $1
  StrCpy $3 $0 $2
  ${If} $3 == $1
    DeleteRegValue HKCU "${START_AT_LOGIN_KEY}" "${START_AT_LOGIN_VALUE}"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
