; The folder page and its checks: the tool's folder must lie beside the coding program's bin
; folder, be a folder of its own and hold nothing but an earlier installation or what a removal
; of one left. Both are known by what the installer recorded (in HKLM, where only administrators
; write), never by a file that anyone could have put in the folder.

Var FolderField
Var DesktopBox
Var WantDesktop
Var FolderProblem
Var FolderForeign  ; what is in a folder that the tool may not take: the first names
Var FolderForeignCount

Var FolderRecord   ; what the installer recorded of $INSTDIR: installation, left (by a removal) or ""

; Whether $PkName, a path below the tool's folder, is one the tool makes: PkKnown 2 for a folder of
; the release, 3 for a folder the program writes, 4 for a file it writes, else 0.
!macro PK_KNOWN_WRITTEN KIND PATH ARGS
  !if "${KIND}" == "folder"
    ${IfThen} $PkName == "${PATH}" ${|} StrCpy $PkKnown 3 ${|}
  !else if "${KIND}" == "file"
    ${IfThen} $PkName == "${PATH}" ${|} StrCpy $PkKnown 4 ${|}
  !endif
!macroend
!macro PK_KNOWN_FOLDER DIR
  ${IfThen} $PkName == "${DIR}" ${|} StrCpy $PkKnown 2 ${|}
!macroend
; PkKnown for $PkName in a folder that is no installation: 2 a folder of the tool's, whose entries
; are looked at; 1 something the tool may take as it is: where a removal left the user's data, the
; folders and files the program writes, the templates the removal kept, as it recorded them, and
; uninstall.exe (anything else, a template included, is not the tool's); 0 anything else.
Function KnownName
  Push $1
  StrCpy $PkKnown 0
  !insertmacro PK_RIGHTS_PLAN PK_KNOWN_WRITTEN
  !insertmacro PK_EACH_FOLDER PK_KNOWN_FOLDER
  ${If} $FolderRecord == left
    ; (uninstall.exe: a removal whose last step did not run; the administrators' alone.)
    ${If} $PkKnown >= 3
    ${OrIf} $PkName == "uninstall.exe"
      StrCpy $PkKnown 1
    ${ElseIf} $PkKnown = 0
      ReadRegStr $1 HKLM "${LEFT_KEY}" "$PkName"
      ${If} $1 != ""
        StrCpy $PkPath "$INSTDIR\$PkName"
        Call PkHashFile
        ${IfThen} $PkHash == $1 ${|} StrCpy $PkKnown 1 ${|}
      ${EndIf}
    ${EndIf}
  ${ElseIf} $PkKnown = 3
    StrCpy $PkKnown 2
  ${ElseIf} $PkKnown = 4
    StrCpy $PkKnown 0
  ${EndIf}
  Pop $1
FunctionEnd

; FolderRecord for $INSTDIR: the installation that the uninstall entry names, by the folder's path and
; its identity (volume and file number, which a folder made anew at that path does not have); or
; the folder a removal left with the user's data in it (LEFT_KEY). An entry of a version before this
; one, which recorded no identity, names its folder by the path alone: it counts only when that
; folder and its bin\praktikon.exe belong to the administrators or the system, as that version left
; them (a user can make neither, nor give what they made to the administrators).
Function FindRecord
  Push $1
  Push $2
  Push $3
  StrCpy $FolderRecord ""
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect ""
  Call PkInspect
  StrCpy $3 $PkId
  ${If} $PkKind == dir
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "FolderId"
    ${If} $1 == $INSTDIR
      ${If} $2 == $3
        StrCpy $FolderRecord installation
      ${ElseIf} $2 == ""
        StrCpy $2 $PkFinal
        Call PkOwnedByAdministrators
        ${If} $PkResult == ""
          StrCpy $PkPath "$INSTDIR\bin\praktikon.exe"
          StrCpy $PkExpect "$2\bin\praktikon.exe"
          Call PkInspect
          ${IfThen} $PkKind == file ${|} Call PkOwnedByAdministrators ${|}
          ${IfThen} $PkKind != file ${|} StrCpy $PkResult "нет" ${|}
          ${IfThen} $PkResult == "" ${|} StrCpy $FolderRecord installation ${|}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    ${If} $FolderRecord == ""
      ReadRegStr $1 HKLM "${LEFT_KEY}" "InstallLocation"
      ReadRegStr $2 HKLM "${LEFT_KEY}" "FolderId"
      ${If} $1 == $INSTDIR
      ${AndIf} $2 == $3
        StrCpy $FolderRecord left
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; PkResult "" when the owner of $PkPath (opened as itself) is the administrators (S-1-5-32-544) or
; the system (S-1-5-18), else who or what not.
Function PkOwnedByAdministrators
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $PkResult "не читается"
  ; READ_CONTROL
  System::Call 'kernel32::CreateFileW(w "$PkPath", i 0x00020000, i ${SHARE_ALL}, p 0, i ${OPEN_EXISTING}, i ${OPEN_AS_ITSELF}, p 0) p.r0'
  ${If} $0 != -1
    ; SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION
    System::Call 'advapi32::GetSecurityInfo(p r0, i 1, i 1, *p .r1, p 0, p 0, p 0, *p .r2) i.r3'
    ${If} $3 = 0
      StrCpy $PkResult "чужой владелец"
      ; WinBuiltinAdministratorsSid, WinLocalSystemSid
      System::Call 'advapi32::IsWellKnownSid(p r1, i 26) i.r3'
      ${IfThen} $3 <> 0 ${|} StrCpy $PkResult "" ${|}
      System::Call 'advapi32::IsWellKnownSid(p r1, i 22) i.r3'
      ${IfThen} $3 <> 0 ${|} StrCpy $PkResult "" ${|}
      System::Call 'kernel32::LocalFree(p r2)'
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function NoteForeign
  IntOp $FolderForeignCount $FolderForeignCount + 1
  ${If} $FolderForeignCount <= 5
    ${IfThen} $FolderForeign != "" ${|} StrCpy $FolderForeign "$FolderForeign, " ${|}
    StrCpy $FolderForeign "$FolderForeign$PkName"
  ${EndIf}
FunctionEnd

; Notes what in $INSTDIR\$0 ("" for the folder itself) the tool does not make (KnownName). A folder
; that cannot be read is noted itself: what it holds is not known to be nothing.
Function NoteForeignIn
  Push $1
  Push $2
  Push $3
  ${If} $0 == ""
    StrCpy $1 "$INSTDIR"
  ${Else}
    StrCpy $1 "$INSTDIR\$0"
  ${EndIf}
  ClearErrors
  FindFirst $2 $3 "$1\*"
  ${If} ${Errors}
    StrCpy $PkName $0
    Call NoteForeign
  ${EndIf}
  ${DoWhile} $3 != ""
    ${If} $3 != "."
    ${AndIf} $3 != ".."
      ${If} $0 == ""
        StrCpy $PkName $3
      ${Else}
        StrCpy $PkName "$0\$3"
      ${EndIf}
      Call KnownName
      StrCpy $PkPath "$INSTDIR\$PkName"
      StrCpy $PkExpect ""
      Call PkInspect
      ${If} $PkKnown = 2
      ${AndIf} $PkKind == dir
        Push $0
        StrCpy $0 $PkName
        Call NoteForeignIn
        Pop $0
      ${ElseIf} $PkKnown = 1
        ${If} $PkKind != dir
        ${AndIf} $PkKind != file
          Call NoteForeign
        ${EndIf}
      ${Else}
        Call NoteForeign
      ${EndIf}
    ${EndIf}
    FindNext $2 $3
  ${Loop}
  FindClose $2
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; The run's titles: an earlier installation in $INSTDIR is updated (from the version it registered).
Function DescribeRun
  StrCpy $PkFromVersion ""
  Call FindRecord
  ${If} $FolderRecord == installation
    ReadRegStr $PkFromVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ${IfThen} $PkFromVersion == "" ${|} StrCpy $PkFromVersion "?" ${|}
  ${EndIf}
  ${If} $PkFromVersion == ""
    StrCpy $PkRunTitle "Установка программы «${PRODUCT}» ${VERSION}"
    StrCpy $PkRunWhat "установка программы «${PRODUCT}» ${VERSION}"
    StrCpy $PkRunDone "установлена"
  ${ElseIf} $PkFromVersion == "?"
    StrCpy $PkRunTitle "Обновление до версии ${VERSION}"
    StrCpy $PkRunWhat "обновление программы «${PRODUCT}» до версии ${VERSION}"
    StrCpy $PkRunDone "обновлена до версии ${VERSION}"
  ${Else}
    StrCpy $PkRunTitle "Обновление с версии $PkFromVersion до ${VERSION}"
    StrCpy $PkRunWhat "обновление программы «${PRODUCT}» с версии $PkFromVersion до ${VERSION}"
    StrCpy $PkRunDone "обновлена с версии $PkFromVersion до ${VERSION}"
  ${EndIf}
FunctionEnd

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
    Call DescribeRun
    StrCpy $PkPath $INSTDIR
    StrCpy $PkExpect ""
    Call PkInspect
    ${If} $PkKind == link
      StrCpy $2 $PkFinal "" 4
      StrCpy $FolderProblem "Папка $INSTDIR — это ссылка на $2. Укажите обычную папку."
    ${ElseIf} $PkKind == file
    ${OrIf} $PkKind == unknown
      StrCpy $FolderProblem "$INSTDIR — не папка, или она недоступна. Укажите другую папку."
    ${ElseIf} $PkKind == dir
    ${AndIf} $FolderRecord != installation
      ; Not an earlier installation: the folder may hold only the tool's empty folders, or what a
      ; removal left of one.
      StrCpy $FolderForeign ""
      StrCpy $FolderForeignCount 0
      StrCpy $0 ""
      Call NoteForeignIn
      ${If} $FolderForeignCount > 5
        IntOp $0 $FolderForeignCount - 5
        StrCpy $FolderForeign "$FolderForeign и ещё $0"
      ${EndIf}
      ${If} $FolderForeignCount > 0
        StrCpy $FolderProblem "Папка $INSTDIR не пуста, и программа «${PRODUCT}» в ней не установлена. В папке есть: $FolderForeign.$\r$\n$\r$\nПрограмма устанавливается в новую или пустую папку либо поверх своей прежней версии: укажите другую папку."
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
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
