; The installer of "Самоподготовка BUFR" (Praktikon) for a station PC.
;
; The program finds everything relative to its own folder: its bin folder is <tool>\bin, the
; sample templates are in <tool>\data, and the coding program must be in <tool>\..\bin (the
; folder "bin" beside the tool's folder). So the installer asks for the tool's folder and accepts
; it only where sondix.exe is found there.
;
; Built by installer/package (scripts/release):
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DTARGET=amd64-unicode -DARCH=win64
;            -DFILES=<files.nsh> -DRIGHTS=<rights.nsh> -DOUTFILE=<setup.exe> [-DSIGN=<installer/sign>]
;            installer/praktikon.nsi
; FILES defines PK_EACH_FOLDER and PK_EACH_FILE, generated from the release tree, so that the
; installer, the uninstaller and the zip hold one list of files. RIGHTS is the build's rights plan
; (installer/RightsPlan.cpp): what the program writes, taken from the system catalogue.
;
; This file is the run from top to bottom: the pages, the start, the installation's section and
; the removal's. What they call lies beside it, one concern a file:
;   shared.nsh    an entry of the tool's folder looked at, deleted and hashed without following a
;                 link, and the wait for the program to close (installer and uninstaller alike)
;   folder.nsh    the folder page and the checks of the folder chosen
;   takeover.nsh  the tool's folders and files taken over and given their rights
;   update.nsh    the release's files staged and swapped in, and the templates an instructor changed
;   removal.nsh   the removal
;
; Ordinary users may change only what the program writes; everything else in the tool's folder
; is the administrators'. So the installer never writes, grants or deletes through a link: every
; path it acts on is first opened as itself and must resolve to where it lies in the tool's
; folder. (Under Wine 8 a link made on the host to a file is not shown as a link, and deleting a
; host link through Windows calls, even through a handle to the link itself, deletes what it
; leads to: the comparison of resolved paths leaves such a link alone.)

!ifndef VERSION | TARGET | ARCH | FILES | RIGHTS | OUTFILE
  !error "VERSION, TARGET, ARCH, FILES, RIGHTS and OUTFILE must be defined"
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
!include ${RIGHTS}

!define PRODUCT "Самоподготовка BUFR"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Praktikon"
; What a removal that kept the user's data left: the folder (InstallLocation, FolderId) and each
; template it kept ("data\NAME" = its SHA-256), so that a new installation takes that folder over.
!define LEFT_KEY "Software\Praktikon\Left"
!define SHORTCUT "${PRODUCT}.lnk"
!define GUIDE_SHORTCUT "${PRODUCT} - руководство.lnk"
!define GUIDE "doc\rukovodstvo.html"
; The class of the program's main window: a running program is found by it.
!define MAIN_WINDOW_CLASS "Tevalon#Trainee"
; Exit statuses of a silent run besides 0 (docs/windows.md and the guide list them).
!define EXIT_FOLDER 2  ; the folder, or an entry in it, cannot be the tool's (found at the start:
                       ; nothing written)
!define EXIT_BUSY 3    ; the program runs, or a file cannot be written; the earlier version stays
!define EXIT_RIGHTS 4  ; an owner or access list could not be set; the earlier version stays

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION}: установка"
UninstallCaption "${PRODUCT} ${VERSION}: удаление"
BrandingText "Praktikon ${VERSION}"
OutFile "${OUTFILE}"
; SIGN (installer/package, with a certificate): the command that signs a file in place. The
; uninstaller is written into the installer at build time; it is signed there, before it is packed.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"'
!endif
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
; (Declared before the pages that show them.) Of the run: the pages' titles for a first installation or an update.
Var PkRunTitle
Var PkRunWhat
Var PkRunDone
Var PkFromVersion
; Of a removal: what it left, for its last page.
Var PkStayed
; (NSIS's own texts put the program's name in the wrong case; an update says it updates.)
!define MUI_PAGE_HEADER_TEXT "$PkRunTitle"
!define MUI_PAGE_HEADER_SUBTEXT "Подождите, идёт $PkRunWhat…"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$PkRunTitle"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Программа «${PRODUCT}» $PkRunDone."
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Программа «${PRODUCT}» $PkRunDone"
!define MUI_FINISHPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TEXT "«${PRODUCT}» ${VERSION} в папке$\r$\n$INSTDIR.$\r$\n$\r$\nЗапускайте её ярлыком «${PRODUCT}» в меню «Пуск»."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Запустить «${PRODUCT}»"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Открыть руководство"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION ShowGuide
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_TEXT "Удаление программы «${PRODUCT}» ${VERSION}"
!define MUI_PAGE_HEADER_SUBTEXT "Программа «${PRODUCT}» будет удалена с компьютера."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Программа «${PRODUCT}» ${VERSION} будет удалена из папки, указанной ниже. Нажмите «Удалить», чтобы продолжить."
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "Удаление программы «${PRODUCT}» ${VERSION}"
!define MUI_PAGE_HEADER_SUBTEXT "Подождите, идёт удаление программы «${PRODUCT}»…"
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Программа «${PRODUCT}» удалена"
!define MUI_FINISHPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TEXT "$PkStayed"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "Russian"

; The parts, from the folder of this file (also under makensis /NOCD).
!addincludedir "${__FILEDIR__}"
!include "shared.nsh"
!include "folder.nsh"
!include "takeover.nsh"
!include "update.nsh"
!include "removal.nsh"

Function .onInit
  SetShellVarContext all
  ${IfThen} $EXEFILE == "uninstall.exe" ${|} Call RunRemoval ${|}
  StrCpy $WantDesktop ${BST_CHECKED}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NODESKTOP" $1
  ${IfNot} ${Errors}
    StrCpy $WantDesktop ${BST_UNCHECKED}
  ${EndIf}
  ; A common place of the coding program is offered when the default has none beside it; a
  ; silent run takes the folder as given (/D), and refuses it when it is wrong.
  ${IfNot} ${Silent}
  ${AndIfNot} ${FileExists} "$INSTDIR\..\bin\sondix.exe"
  ${AndIf} ${FileExists} "C:\Sondix\bin\sondix.exe"
    StrCpy $INSTDIR "C:\Sondix\praktikon"
  ${EndIf}
  ${If} ${Silent}
    Call CheckFolder
    ${If} $FolderProblem != ""
      ; Nothing has been written yet: the installation stops here.
      SetErrorLevel ${EXIT_FOLDER}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; "Запустить" and "Открыть руководство" on the last page: the program, and the browser that shows
; the guide, start as the user who is logged on, never from this elevated process (its files would be made as the administrators', with bin's list, and the
; users' own right to them lost). It is started as a child of the desktop's shell (the process of
; GetShellWindow, Explorer, or of its taskbar), whose token it then inherits (PROC_THREAD_ATTRIBUTE_PARENT_PROCESS:
; "attributes inherited from the specified process include ... the process token"). Without a shell
; to start it from, it is not started and the user is told how to start it. The guide is opened by
; the shell's own explorer.exe started so, which opens a document with the program the user chose
; for it (an ExecShell from here would start that browser elevated on the user's desktop).
!if ${ARCH} == win64
  !define STARTUPINFOEX_SIZE 112
!else
  !define STARTUPINFOEX_SIZE 72
!endif
Var PkStartLine
Var PkStartDir
Function RunProgram
  StrCpy $0 "$INSTDIR\bin\praktikon.exe"
  StrCpy $PkStartLine '"$0"'
  ; The program resolves its folders against the current folder: it starts in its bin folder.
  StrCpy $PkStartDir "$INSTDIR\bin"
  Call StartFromShell
  ${If} $5 == ""
    MessageBox MB_OK|MB_ICONINFORMATION "Программа установки не запускает «${PRODUCT}» от имени администратора. Запустите программу ярлыком «${PRODUCT}» в меню «Пуск»." /SD IDOK
  ${EndIf}
FunctionEnd
Function ShowGuide
  StrCpy $0 "$WINDIR\explorer.exe"
  StrCpy $PkStartLine '"$0" "$INSTDIR\${GUIDE}"'
  StrCpy $PkStartDir "$INSTDIR\doc"
  Call StartFromShell
  ${If} $5 == ""
    MessageBox MB_OK|MB_ICONINFORMATION "Программа установки не открывает руководство от имени администратора. Откройте его ярлыком «${PRODUCT} - руководство» в меню «Пуск»." /SD IDOK
  ${EndIf}
FunctionEnd
; Starts $0 with the command line PkStartLine in PkStartDir as a child of the desktop's shell; $5
; becomes "started" when it did.
Function StartFromShell
  StrCpy $5 ""
  System::Call 'user32::GetShellWindow() p.r1'
  ; (Wine registers no shell window; its taskbar, where it has one, is the shell's too.)
  ${IfThen} $1 P= 0 ${|} FindWindow $1 "Shell_TrayWnd" ${|}
  ${If} $1 P<> 0
    System::Call 'user32::GetWindowThreadProcessId(p r1, *i .r2) i.r3'
    ; PROCESS_CREATE_PROCESS
    System::Call 'kernel32::OpenProcess(i 0x80, i 0, i r2) p.r1'
  ${EndIf}
  ${If} $1 P<> 0
    System::Call 'kernel32::InitializeProcThreadAttributeList(p 0, i 1, i 0, *p .r2)'
    System::Alloc $2
    Pop $3
    System::Call 'kernel32::InitializeProcThreadAttributeList(p r3, i 1, i 0, *p r2) i.r4'
    ${If} $4 <> 0
      System::Call '*(p r1) p.r6'
      ; PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, a HANDLE
      !if ${ARCH} == win64
        System::Call 'kernel32::UpdateProcThreadAttribute(p r3, i 0, p 0x20000, p r6, p 8, p 0, p 0) i.r4'
      !else
        System::Call 'kernel32::UpdateProcThreadAttribute(p r3, i 0, p 0x20000, p r6, p 4, p 0, p 0) i.r4'
      !endif
      ${If} $4 <> 0
        ; STARTUPINFOEXW: the STARTUPINFOW, then the attribute list.
        System::Alloc ${STARTUPINFOEX_SIZE}
        Pop $7
        !if ${ARCH} == win64
          System::Call '*$7(i ${STARTUPINFOEX_SIZE}, i, p, p, p, i, i, i, i, i, i, i, i, i, i, p, p, p, p, p r3)'
        !else
          System::Call '*$7(i ${STARTUPINFOEX_SIZE}, p, p, p, i, i, i, i, i, i, i, i, i, p, p, p, p, p r3)'
        !endif
        System::Alloc 24
        Pop $8
        ; EXTENDED_STARTUPINFO_PRESENT
        StrCpy $4 $PkStartLine
        System::Call 'kernel32::CreateProcessW(w r0, w r4, p 0, p 0, i 0, i 0x00080000, p 0, w "$PkStartDir", p r7, p r8) i.r4'
        ${If} $4 <> 0
          System::Call '*$8(p .r4, p .r9)'
          System::Call 'kernel32::CloseHandle(p r4)'
          System::Call 'kernel32::CloseHandle(p r9)'
          StrCpy $5 started
        ${EndIf}
        System::Free $8
        System::Free $7
      ${EndIf}
      System::Call 'kernel32::DeleteProcThreadAttributeList(p r3)'
      System::Free $6
    ${EndIf}
    System::Free $3
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
FunctionEnd

Section "-Program"
  SetOverwrite try
  DetailPrint "$PkRunTitle"
  ; Nothing is changed while the program runs or a file of it is held open.
  Call CheckNotRunning
  ; The folders and files that the program writes are made now, so that users need no right to
  ; create anything in the tool's folder or in bin. Each folder gets its owner and its whole list
  ; before anything is made in it: a folder made beforehand by a user, or an earlier version's, is
  ; taken over first. Once no user can add anything to the tool's folder and the release's, the
  ; folder is checked again (what was added since the folder page is refused); then bin is cleaned,
  ; and only then does what the release folders hold become the administrators', entry by entry.
  Call EnablePrivileges
  Call OwnRoot
  !insertmacro PK_RIGHTS_PLAN PK_PROTECT_RELEASE
  Call CheckFolder
  ${If} $FolderProblem != ""
    !insertmacro PK_FAIL ${EXIT_FOLDER} "$FolderProblem"
  ${EndIf}
  Call CleanBin
  !insertmacro PK_RIGHTS_PLAN PK_OWN_CONTENT
  !insertmacro PK_RIGHTS_PLAN PK_PROTECT_WRITTEN
  ; The user's files (Praktikon.cnf, the staged cnf.* folders, the prepared examples) are not the
  ; installer's and stay as they are.
  Call DecideKept
  Call StageFiles
  Call SwapFiles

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
  WriteRegStr HKLM "${UNINSTALL_KEY}" "FolderId" "$RootId"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\praktikon.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR\bin" "/S=0K" $0 $1 $2
  ${GetSize} "$INSTDIR\data" "/S=0K" $1 $2 $3
  IntOp $0 $0 + $1
  ${GetSize} "$INSTDIR\doc" "/S=0K" $1 $2 $3
  IntOp $0 $0 + $1
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  DeleteRegKey HKLM "${DATA_KEY}"
  !insertmacro PK_EACH_DATA_FILE PK_RECORD_DATA_FILE
  ReadRegStr $0 HKLM "${LEFT_KEY}" "InstallLocation"
  ${IfThen} $0 == $INSTDIR ${|} DeleteRegKey HKLM "${LEFT_KEY}" ${|}

  ${If} $PkKeptText != ""
    ; One line of the details each (a line break inside one shows as two boxes).
    DetailPrint "Изменённые заготовки сохранены:"
    !insertmacro PK_EACH_DATA_FILE PK_PRINT_KEPT
    MessageBox MB_OK|MB_ICONINFORMATION "Заготовки примеров в папке $INSTDIR\data изменены после их установки и сохранены как есть:$PkKeptText$\r$\n$\r$\nПрограмма по-прежнему берёт изменённые заготовки. Чтобы перейти на новые, замените их новыми версиями вручную." /SD IDOK
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext all
  ; Never run against the coding program's folder, whatever was done to the uninstaller.
  ${If} ${FileExists} "$INSTDIR\bin\sondix.exe"
  ${OrIf} ${FileExists} "$INSTDIR\sondix.exe"
    MessageBox MB_OK|MB_ICONSTOP "В папке $INSTDIR находится программа кодирования Sondix: удаление отменено." /SD IDOK
    SetErrorLevel ${EXIT_FOLDER}
    Quit
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AFTER=" $1
  ${IfNot} ${Errors}
    Call un.RemoveRemover
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CheckNotRunning
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect ""
  Call un.PkInspect
  ${If} $PkKind != dir
    !insertmacro PK_FAIL ${EXIT_FOLDER} "Папка $INSTDIR — ссылка или недоступна: удаление отменено."
  ${EndIf}
  StrCpy $RootFinal $PkFinal
  StrCpy $PkLeft ""

  !insertmacro PK_EACH_FILE PK_REMOVE_RELEASE_FILE
  StrCpy $PkChanged ""
  !insertmacro PK_EACH_DATA_FILE PK_REMOVE_DATA_FILE
  ; (Not there while the uninstaller runs from it.)
  !insertmacro PK_ENTRY "" "uninstall.exe" ""
  Call un.PkRemove
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$SMPROGRAMS\${GUIDE_SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; What the program made is the user's: removed only on request, kept in a silent removal.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "${ASK_USER_DATA}" /SD IDNO IDNO keep
    !insertmacro PK_RIGHTS_PLAN PK_REMOVE_WRITTEN
  keep:
  ${If} $PkChanged != ""
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Эти заготовки примеров изменены после установки (например, заменены примерами своей станции):$PkChanged$\r$\n$\r$\nУдалить и их?" /SD IDNO IDNO keep_changed
      !insertmacro PK_EACH_DATA_FILE PK_REMOVE_CHANGED_DATA_FILE
    keep_changed:
  ${EndIf}
  !insertmacro PK_RIGHTS_PLAN PK_DROP_UNUSED
  ; Folders go only when nothing is left in them.
  !insertmacro PK_EACH_FOLDER PK_REMOVE_RELEASE_FOLDER
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect $RootFinal
  Call un.PkRemove
  Call un.RecordLeft
  Call un.DescribeStayed
  ${If} $PkLeft != ""
    MessageBox MB_OK|MB_ICONINFORMATION "Удалено не всё. Оставлено:$PkLeft$\r$\n$\r$\nТо, на что указывают ссылки, не затронуто. Оставшееся можно удалить вручную." /SD IDOK
  ${EndIf}
SectionEnd
