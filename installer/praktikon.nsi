; The installer of "Самоподготовка BUFR" (Praktikon) for a station PC.
;
; The program finds everything relative to its own folder: its bin folder is <tool>\bin, the
; sample templates are in <tool>\data, and the coding program must be in <tool>\..\bin (the
; folder "bin" beside the tool's folder). So the installer asks for the tool's folder and accepts
; it only where sondix.exe is found there.
;
; Built by scripts/release:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DTARGET=amd64-unicode -DARCH=win64
;            -DFILES=<files.nsh> -DOUTFILE=<setup.exe> installer/praktikon.nsi
; FILES defines the macros PK_INSTALL_FILES and PK_REMOVE_FILES, generated from the release tree,
; so that the installer, the uninstaller and the zip hold one list of files.

!ifndef VERSION | TARGET | ARCH | FILES | OUTFILE
  !error "VERSION, TARGET, ARCH, FILES and OUTFILE must be defined"
!endif

Unicode true
Target ${TARGET}
; The tests pack with zlib (-DCOMPRESSOR=zlib), four times faster to make; a release with LZMA.
!ifndef COMPRESSOR
  !define COMPRESSOR "/SOLID lzma"
!endif
SetCompressor ${COMPRESSOR}
; The files' own dates are left out, so that two builds of one commit give the same installer.
SetDateSave off
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include ${FILES}

!define PRODUCT "Самоподготовка BUFR"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Praktikon"
!define SHORTCUT "${PRODUCT}.lnk"
!define GUIDE_SHORTCUT "${PRODUCT} - руководство.lnk"
!define GUIDE "doc\rukovodstvo.html"
; The Users group by its well-known SID, whatever the system's language calls it.
!define USERS_SID "*S-1-5-32-545"

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION}: установка"
UninstallCaption "${PRODUCT} ${VERSION}: удаление"
BrandingText "Praktikon ${VERSION}"
OutFile "${OUTFILE}"
!if ${ARCH} == win64
  InstallDir "$PROGRAMFILES64\Sondix\praktikon"
!else
  InstallDir "$PROGRAMFILES\Sondix\praktikon"
!endif
; An installed copy is updated where it is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "Praktikon"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "${PRODUCT}: установка"
VIAddVersionKey /LANG=1049 "CompanyName" "Praktikon"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Praktikon"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Программа установит «${PRODUCT}» ${VERSION} — тренажёр для подготовки сообщений BUFR и телеграмм программой кодирования Sondix.$\r$\n$\r$\nПрограмма кодирования Sondix должна быть уже установлена: «${PRODUCT}» ставится в папку рядом с папкой bin программы Sondix.$\r$\n$\r$\nНажмите «Далее», чтобы продолжить."
!define MUI_WELCOMEPAGE_TITLE "Установка программы «${PRODUCT}» ${VERSION}"
!define MUI_WELCOMEPAGE_TITLE_3LINES
!insertmacro MUI_PAGE_WELCOME
Page custom FolderPageCreate FolderPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Программа «${PRODUCT}» установлена"
!define MUI_FINISHPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TEXT "«${PRODUCT}» установлена в папку$\r$\n$INSTDIR.$\r$\n$\r$\nЗапускайте её ярлыком «${PRODUCT}» в меню «Пуск»."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Запустить «${PRODUCT}»"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${GUIDE}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Открыть руководство"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"

Var FolderField
Var DesktopBox
Var WantDesktop
Var FolderProblem

; Sets FolderProblem to the reason why $INSTDIR cannot hold the tool, or to "" when it can (and
; then writes $INSTDIR in its plain form).
Function CheckFolder
  Push $0
  Push $1
  Push $2
  StrCpy $FolderProblem ""
  ; "C:\Sondix\praktikon\" is "C:\Sondix\praktikon".
  StrCpy $0 $INSTDIR
  ${Do}
    StrCpy $2 $0 1 -1
    ${IfThen} $2 != "\" ${|} ${ExitDo} ${|}
    StrCpy $0 $0 -1
  ${Loop}
  ; ".." and the like are resolved where they can be: GetFullPathName gives nothing for a folder
  ; whose parent does not exist.
  GetFullPathName $2 "$0"
  ${IfThen} $2 != "" ${|} StrCpy $0 $2 ${|}
  ${GetParent} "$0" $1
  StrCpy $1 "$1\bin"
  ${If} $0 == ""
    StrCpy $FolderProblem "Укажите папку для программы."
  ${ElseIf} $0 == $1
  ${OrIf} ${FileExists} "$0\sondix.exe"
  ${OrIf} ${FileExists} "$0\bin\sondix.exe"
    StrCpy $FolderProblem "В папке $0 находится программа кодирования Sondix: программу «${PRODUCT}» нужно установить в папку рядом с папкой bin программы Sondix, а не в неё."
  ${ElseIfNot} ${FileExists} "$1\sondix.exe"
    StrCpy $FolderProblem "Рядом с папкой $0 нет программы кодирования: не найден файл$\r$\n$1\sondix.exe$\r$\n$\r$\nПрограмма «${PRODUCT}» устанавливается в папку рядом с папкой bin программы Sondix. Если sondix.exe находится в C:\Sondix\bin, укажите папку C:\Sondix\praktikon."
  ${Else}
    StrCpy $INSTDIR $0
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  SetShellVarContext all
  StrCpy $WantDesktop ${BST_CHECKED}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NODESKTOP" $1
  ${IfNot} ${Errors}
    StrCpy $WantDesktop ${BST_UNCHECKED}
  ${EndIf}
  ; A common place of the coding program is offered when the default has none beside it.
  ${IfNot} ${FileExists} "$INSTDIR\..\bin\sondix.exe"
  ${AndIf} ${FileExists} "C:\Sondix\bin\sondix.exe"
    StrCpy $INSTDIR "C:\Sondix\praktikon"
  ${EndIf}
  ${If} ${Silent}
    Call CheckFolder
    ${If} $FolderProblem != ""
      ; Nothing has been written yet: the installation stops here.
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function FolderPageCreate
  !insertmacro MUI_HEADER_TEXT "Папка установки" "Выберите папку рядом с папкой bin программы кодирования Sondix."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 48u "Программа работает только рядом с программой кодирования: если sondix.exe находится в папке C:\Sondix\bin, программу нужно установить в папку C:\Sondix\praktikon. Проще всего нажать «Найти sondix.exe...» и указать файл sondix.exe — папка будет выбрана по нему."
  Pop $0
  ${NSD_CreateButton} 0 52u 45% 14u "Найти sondix.exe..."
  Pop $0
  ${NSD_OnClick} $0 PickCoder
  ${NSD_CreateLabel} 0 74u 100% 10u "Папка программы «${PRODUCT}»:"
  Pop $0
  ${NSD_CreateDirRequest} 0 86u 78% 13u "$INSTDIR"
  Pop $FolderField
  ${NSD_CreateBrowseButton} 80% 85u 20% 15u "Обзор..."
  Pop $0
  ${NSD_OnClick} $0 PickFolder
  ${NSD_CreateCheckbox} 0 112u 100% 12u "Создать ярлык на рабочем столе"
  Pop $DesktopBox
  ${NSD_SetState} $DesktopBox $WantDesktop
  nsDialogs::Show
FunctionEnd

Function PickFolder
  ${NSD_GetText} $FolderField $0
  nsDialogs::SelectFolderDialog "Папка программы «${PRODUCT}» (рядом с папкой bin программы Sondix)" "$0"
  Pop $0
  ${If} $0 != "error"
    ${NSD_SetText} $FolderField "$0"
  ${EndIf}
FunctionEnd

; From sondix.exe in <root>\bin the tool's folder is <root>\praktikon.
Function PickCoder
  ; The dialog opens where the folder typed so far expects the coding program.
  ${NSD_GetText} $FolderField $0
  ${GetParent} "$0" $0
  nsDialogs::SelectFileDialog open "$0\bin\sondix.exe" "Программа кодирования (sondix.exe)|sondix.exe|Программы (*.exe)|*.exe"
  Pop $0
  ${If} $0 == ""
    Return
  ${EndIf}
  ${GetFileName} "$0" $1
  ${GetParent} "$0" $2
  ${GetFileName} "$2" $3
  ${If} $1 != "sondix.exe"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Выбран файл $1. Укажите файл программы кодирования sondix.exe."
  ${ElseIf} $3 != "bin"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Файл sondix.exe находится в папке $2, а программа «${PRODUCT}» ищет программу кодирования в папке с именем bin рядом со своей папкой. Укажите sondix.exe в папке bin."
  ${Else}
    ${GetParent} "$2" $3
    ${NSD_SetText} $FolderField "$3\praktikon"
  ${EndIf}
FunctionEnd

Function FolderPageLeave
  ${NSD_GetText} $FolderField $INSTDIR
  ${NSD_GetState} $DesktopBox $WantDesktop
  Call CheckFolder
  ${If} $FolderProblem != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$FolderProblem"
    Abort
  ${EndIf}
FunctionEnd

Function RunProgram
  ; The program resolves its folders against the current folder: start it in its bin folder.
  SetOutPath "$INSTDIR\bin"
  Exec '"$INSTDIR\bin\praktikon.exe"'
FunctionEnd

Section "-Program"
  ; Files of an earlier version are replaced; the user's files (Praktikon.cnf, the staged cnf.*
  ; folders, the prepared examples) are not the installer's and stay as they are.
  !insertmacro PK_INSTALL_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The program writes its settings, the staged configurations and the examples into its own
  ; folder, also when an ordinary user runs it: the Users group may change that folder (and
  ; only that one; the coding program's folder is left as it is).
  DetailPrint "Права группы «Пользователи» на изменение папки $INSTDIR"
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /grant ${USERS_SID}:(OI)(CI)M /Q'
  Pop $0
  ${If} $0 != 0
    DetailPrint "icacls: код $0; права на папку не изменены"
  ${EndIf}

  ; The shortcut starts the program in its bin folder, as it requires.
  SetOutPath "$INSTDIR\bin"
  CreateShortCut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\bin\praktikon.exe" "" "$INSTDIR\bin\praktikon.exe" 0 \
    SW_SHOWNORMAL "" "Тренажёр подготовки сообщений BUFR"
  ${If} $WantDesktop == ${BST_CHECKED}
    CreateShortCut "$DESKTOP\${SHORTCUT}" "$INSTDIR\bin\praktikon.exe" "" "$INSTDIR\bin\praktikon.exe" 0 \
      SW_SHOWNORMAL "" "Тренажёр подготовки сообщений BUFR"
  ${EndIf}
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${GUIDE_SHORTCUT}" "$INSTDIR\${GUIDE}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (Praktikon)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Praktikon"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\praktikon.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Function un.onInit
  SetShellVarContext all
  ; Never run against the coding program's folder, whatever was done to the uninstaller.
  ${If} ${FileExists} "$INSTDIR\bin\sondix.exe"
  ${OrIf} ${FileExists} "$INSTDIR\sondix.exe"
    MessageBox MB_OK|MB_ICONSTOP "В папке $INSTDIR находится программа кодирования Sondix: удаление отменено." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

!define ASK_USER_DATA "Удалить также данные, созданные программой?$\r$\n$\r$\n- подготовленные примеры (папки eol, apmarl, vector, arm, avp);$\r$\n- настройки программы кодирования для примеров (папки cnf.*);$\r$\n- выбор системы зондирования (bin\Praktikon.cnf) и bin\ascvar.cnf.$\r$\n$\r$\nПапка программы кодирования Sondix не затрагивается."

Section "Uninstall"
  !insertmacro PK_REMOVE_FILES
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$SMPROGRAMS\${GUIDE_SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; What the program made is the user's: removed only on request, kept in a silent removal.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "${ASK_USER_DATA}" /SD IDNO IDNO keep
    RMDir /r "$INSTDIR\eol"
    RMDir /r "$INSTDIR\apmarl"
    RMDir /r "$INSTDIR\vector"
    RMDir /r "$INSTDIR\arm"
    RMDir /r "$INSTDIR\avp"
    FindFirst $0 $1 "$INSTDIR\cnf.*"
    ${DoWhile} $1 != ""
      RMDir /r "$INSTDIR\$1"
      FindNext $0 $1
    ${Loop}
    FindClose $0
    Delete "$INSTDIR\bin\Praktikon.cnf"
    Delete "$INSTDIR\bin\ascvar.cnf"
  keep:
  ; Folders are removed only when nothing is left in them.
  RMDir "$INSTDIR\bin"
  RMDir "$INSTDIR\data"
  RMDir "$INSTDIR\doc"
  RMDir "$INSTDIR"
SectionEnd
