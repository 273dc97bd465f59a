; The tool's folder taken over: each folder and file of the rights plan made (a link in its place
; removed first) and given its owner and access list, and what does not belong in bin removed.

; Of the rights plan's entry at hand: its icacls arguments, or its access list (SDDL).
Var PkArgs

; Of the tool's folder: its identity (PkId), which the uninstall entry records.
Var RootId

; The tool's folder exists and is a folder of its own; RootFinal is its real path.
Function OwnRoot
  CreateDirectory "$INSTDIR"
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect ""
  Call PkInspect
  ${If} $PkKind == missing
  ${OrIf} $PkKind == unknown
    !insertmacro PK_FAIL ${EXIT_BUSY} "Не удалось создать папку $INSTDIR."
  ${ElseIf} $PkKind != dir
    !insertmacro PK_FAIL ${EXIT_FOLDER} "Папка $INSTDIR — ссылка или не папка: установка отменена."
  ${EndIf}
  StrCpy $RootFinal $PkFinal
  StrCpy $RootId $PkId
FunctionEnd

; Tells what stands at $PkPath in the place of a folder or file of the tool's, and stops.
Function RefuseForeignEntry
  ${If} $PkKind == link
    StrCpy $0 $PkFinal "" 4
    !insertmacro PK_FAIL ${EXIT_FOLDER} "$PkPath — ссылка на $0, и её не удалось убрать ($PkResult). Удалите саму ссылку (не то, на что она указывает) и повторите установку."
  ${EndIf}
  StrCpy $0 "что-то недоступное программе установки"
  ${IfThen} $PkKind == file ${|} StrCpy $0 "файл" ${|}
  ${IfThen} $PkKind == dir ${|} StrCpy $0 "папка" ${|}
  !insertmacro PK_FAIL ${EXIT_FOLDER} "Программа установки не может создать $PkPath: на этом месте уже есть $0. Переименуйте или удалите это и повторите установку."
FunctionEnd

; Removes $PkPath, a link or a hard link (PkKind file, PkLinks over 1) found where the tool's own
; entry must be, as a name; stops the installation naming it when it cannot go alone.
Function RemoveOrRefuse
  Push $PkKind
  Push $PkFinal
  Push $PkLinks
  Call PkRemove
  Pop $PkLinks
  Pop $PkFinal
  Pop $PkKind
  ${If} $PkResult != ""
  ${AndIf} $PkKind == file
    !insertmacro PK_FAIL ${EXIT_FOLDER} "$PkPath — жёсткая ссылка: у этого файла есть и другие имена ($PkLinks), а убрать одно это имя, не изменив сам файл, не удалось ($PkResult). Удалите это имя файла (не сам файл под другими именами) и повторите установку."
  ${EndIf}
  ${IfThen} $PkResult != "" ${|} Call RefuseForeignEntry ${|}
  DetailPrint "Ссылка $PkPath убрана"
FunctionEnd

; $PkName, a folder below the tool's folder, exists as a folder of the tool's own. A link in its
; place (left from when users could change the whole tool's folder) goes: the link, not what it
; leads to; a link that cannot go alone stops the installation.
Function OwnFolder
  StrCpy $PkPath "$INSTDIR\$PkName"
  StrCpy $PkExpect "$RootFinal\$PkName"
  Call PkInspect
  ${If} $PkKind == link
    Call RemoveOrRefuse
    StrCpy $PkKind missing
  ${EndIf}
  ${If} $PkKind == missing
    CreateDirectory "$PkPath"
    Call PkInspect
  ${EndIf}
  ${IfThen} $PkKind != dir ${|} Call RefuseForeignEntry ${|}
FunctionEnd

; $PkName, a file below the tool's folder that the program rewrites in place, exists as a file of
; its own: a link or a hard link to another file in its place would pass the users' rights on.
Function OwnFile
  StrCpy $PkPath "$INSTDIR\$PkName"
  StrCpy $PkExpect "$RootFinal\$PkName"
  Call PkInspect
  ${If} $PkKind == link
  ${OrIf} $PkLinks > 1
    Call RemoveOrRefuse
    StrCpy $PkKind missing
  ${EndIf}
  ${If} $PkKind == missing
    FileOpen $0 "$PkPath" w
    ${If} $0 == ""
      !insertmacro PK_FAIL ${EXIT_BUSY} "Не удалось создать файл $PkPath."
    ${EndIf}
    ${If} $PkName == "${PK_SETTINGS_FILE}"
      ; The choice of system starts as the coding program's own, which the program reads when it
      ; has no settings file of its own.
      ReadINIStr $1 "$INSTDIR\..\bin\station.cnf" "ARVK" "ARVK"
      IntOp $2 $1 + 0
      ${If} "$2" == "$1"
      ${AndIf} $2 >= 0
      ${AndIf} $2 <= ${PK_MAX_SYSTEM_CODE}
        FileWrite $0 "[ARVK]$\r$\nARVK=$2$\r$\n"
      ${EndIf}
    ${EndIf}
    FileClose $0
    Call PkInspect
  ${EndIf}
  ${IfThen} $PkKind != file ${|} Call RefuseForeignEntry ${|}
FunctionEnd

!macro PK_KNOWN_BIN_FILE DIR NAME SRC
  !if "${DIR}" == "bin"
    ${IfThen} $PkName == "${NAME}" ${|} StrCpy $PkKnown 1 ${|}
  !endif
!macroend
!macro PK_KNOWN_BIN_WRITTEN KIND PATH ARGS
  !if "${KIND}" == "file"
    ${IfThen} "bin\$PkName" == "${PATH}" ${|} StrCpy $PkKnown 1 ${|}
  !endif
!macroend
; What in bin is neither the release's nor a file the program writes goes, folders too (a
; praktikon.exe.local folder redirects the program's libraries where that is enabled): it was put
; there while users could change the whole tool's folder, and a library there would be loaded by
; the program of whoever starts it. A link goes as a link; a hard link as a name, its file's
; attributes untouched. What cannot go stops the installation, naming it.
Function CleanBin
  StrCpy $PkLeft ""
  FindFirst $1 $2 "$INSTDIR\bin\*"
  ${DoWhile} $2 != ""
    StrCpy $PkName $2
    StrCpy $PkKnown 0
    !insertmacro PK_EACH_FILE PK_KNOWN_BIN_FILE
    !insertmacro PK_RIGHTS_PLAN PK_KNOWN_BIN_WRITTEN
    ${If} $PkKnown = 0
    ${AndIf} $2 != "."
    ${AndIf} $2 != ".."
      StrCpy $PkPath "$INSTDIR\bin\$2"
      StrCpy $PkExpect "$RootFinal\bin\$2"
      Call PkRemoveTree
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
  ${If} $PkLeft != ""
    !insertmacro PK_FAIL ${EXIT_FOLDER} "В папке $INSTDIR\bin есть то, что не входит в программу, и его не удалось удалить:$PkLeft$\r$\nУдалите это (ссылку — саму ссылку, а не то, на что она указывает) и повторите установку."
  ${EndIf}
FunctionEnd

; Everything below the release folder $PkName, entry by entry and without entering a link, becomes
; the administrators' (what an earlier version or a user left there): each entry is opened as
; itself; a link or a hard link goes as a name, anything else gets its owner and its list (PkArgs
; for a file, the release folders' own for a folder) on it alone. The files the program writes get
; theirs later (PK_PROTECT_WRITTEN).
Function OwnContentIn
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R0 $PkName
  ClearErrors
  FindFirst $R1 $R2 "$INSTDIR\$R0\*"
  ${If} ${Errors}
    StrCpy $PkPath "$INSTDIR\$R0"
    StrCpy $PkResult "не читается"
    !insertmacro PK_FAIL ${EXIT_RIGHTS} "Не удалось установить права доступа на то, что лежит в папке $PkPath ($PkResult).$\r$\nУстановка прекращена. Проверьте, что установка запущена от имени администратора, и повторите её."
  ${EndIf}
  ${DoWhile} $R2 != ""
    ${If} $R2 != "."
    ${AndIf} $R2 != ".."
      StrCpy $PkName "$R0\$R2"
      StrCpy $PkKnown 0
      !insertmacro PK_RIGHTS_PLAN PK_KNOWN_WRITTEN
      ${If} $PkKnown = 0
        StrCpy $PkPath "$INSTDIR\$PkName"
        StrCpy $PkExpect "$RootFinal\$PkName"
        Call PkInspect
        StrCpy $R3 $PkKind
        ${If} $PkKind == file
        ${AndIf} $PkLinks > 1
          StrCpy $R3 link
        ${EndIf}
        ${If} $R3 == link
          Call RemoveOrRefuse
        ${ElseIf} $PkKind == dir
          Push $PkArgs
          StrCpy $PkArgs "${PK_RELEASE_FOLDER_LIST}"
          Call SetOwnList
          Pop $PkArgs
          Call OwnContentIn
        ${ElseIf} $PkKind == file
          Call SetOwnList
        ${ElseIf} $PkKind != missing
          !insertmacro PK_FAIL ${EXIT_RIGHTS} "Не удалось установить права доступа на $PkPath (не открывается).$\r$\nУстановка прекращена. Проверьте, что установка запущена от имени администратора, и повторите её."
        ${EndIf}
      ${EndIf}
    ${EndIf}
    FindNext $R1 $R2
  ${Loop}
  FindClose $R1
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macro PK_OWN_CONTENT KIND PATH ARGS
  !if "${KIND}" == "content"
    StrCpy $PkName "${PATH}"
    StrCpy $PkArgs "${ARGS}"
    Call OwnContentIn
  !endif
!macroend

!macro PK_OWN_WRITTEN KIND PATH ARGS
  StrCpy $PkName "${PATH}"
  !if "${KIND}" == "folder"
    Call OwnFolder
  !else if "${KIND}" == "file"
    Call OwnFile
  !endif
!macroend

; Each entry of the plan once it exists: the tool's folder, the release's folders, then the
; folders and files the program writes.
!macro PK_APPLY_RIGHTS KIND PATH ARGS
  !if "${PATH}" == ""
    StrCpy $PkPath "$INSTDIR"
    StrCpy $PkExpect "$RootFinal"
  !else
    StrCpy $PkPath "$INSTDIR\${PATH}"
    StrCpy $PkExpect "$RootFinal\${PATH}"
  !endif
  StrCpy $PkArgs "${ARGS}"
  Call SetOwnList
!macroend
!macro PK_PROTECT_RELEASE KIND PATH ARGS
  !if "${KIND}" == "release"
    StrCpy $PkName "${PATH}"
    Call OwnFolder
    !insertmacro PK_APPLY_RIGHTS "${KIND}" "${PATH}" "${ARGS}"
  !else if "${KIND}" == "root"
    !insertmacro PK_APPLY_RIGHTS "${KIND}" "${PATH}" "${ARGS}"
  !endif
!macroend
!macro PK_PROTECT_WRITTEN KIND PATH ARGS
  !ifdef PK_WRITTEN_${KIND}
    !insertmacro PK_OWN_WRITTEN "${KIND}" "${PATH}" "${ARGS}"
    !insertmacro PK_APPLY_RIGHTS "${KIND}" "${PATH}" "${ARGS}"
  !endif
!macroend

; The backup and restore privileges that an administrator holds but a program must switch on:
; with them an entry opened with FILE_FLAG_BACKUP_SEMANTICS can be given any owner and list, even
; one that a user made and closed to the administrators.
Function EnablePrivileges
  Push $0
  Push $1
  System::Call 'kernel32::GetCurrentProcess() p.r1'
  ; TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY
  System::Call 'advapi32::OpenProcessToken(p r1, i 0x28, *p .r0) i.r1'
  ${If} $1 <> 0
    Push SeRestorePrivilege
    Call EnablePrivilege
    Push SeTakeOwnershipPrivilege
    Call EnablePrivilege
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
; The privilege named on the stack, in the token $0.
Function EnablePrivilege
  Exch $1
  Push $2
  Push $3
  Push $4
  System::Call '*(i 0, i 0) p.r2'
  System::Call 'advapi32::LookupPrivilegeValueW(p 0, w r1, p r2) i.r3'
  ${If} $3 <> 0
    System::Call '*$2(i .r3, i .r4)'
    ; TOKEN_PRIVILEGES: one LUID, SE_PRIVILEGE_ENABLED
    System::Call '*(i 1, i r3, i r4, i 2) p.r3'
    System::Call 'advapi32::AdjustTokenPrivileges(p r0, i 0, p r3, i 0, p 0, p 0)'
    System::Free $3
  ${EndIf}
  System::Free $2
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; Sets the access list PkArgs (SDDL, owner included) on $PkPath, which must be the entry itself at
; $PkExpect, on that entry alone: SetKernelObjectSecurity, unlike icacls and SetNamedSecurityInfo,
; does not carry inheritable entries down to what the folder already holds. Stops with status 4.
Function SetOwnList
  Push $0
  Push $1
  Push $2
  Push $3
  DetailPrint "Права доступа: $PkPath"
  ; READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES
  System::Call 'kernel32::CreateFileW(w "$PkPath", i 0x000E0080, i ${SHARE_ALL}, p 0, i ${OPEN_EXISTING}, i ${OPEN_AS_ITSELF}, p 0) p.r0 ?e'
  Pop $1
  StrCpy $2 ""
  ${If} $0 == -1
    StrCpy $2 "ошибка $1"
  ${Else}
    Call PkDescribe
    IntOp $1 $PkAttr & ${ATTR_REPARSE}
    IntOp $3 $PkAttr & ${ATTR_DIRECTORY}
    ${If} $1 <> 0
    ${OrIf} $PkFinal != $PkExpect
      StrCpy $2 "ссылка"
    ${ElseIf} $3 = 0
    ${AndIf} $PkLinks <> 1
      ; A file's descriptor is one for all its names: set through this one, it would reach the others.
      StrCpy $2 "жёсткая ссылка"
    ${Else}
      System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "$PkArgs", i 1, *p .r3, p 0) i.r1'
      ${If} $1 = 0
        StrCpy $2 "неверный список доступа"
      ${Else}
        ; OWNER | DACL | PROTECTED_DACL
        System::Call 'advapi32::SetKernelObjectSecurity(p r0, i 0x80000005, p r3) i.r1 ?e'
        Pop $2
        ${If} $1 <> 0
          StrCpy $2 ""
        ${Else}
          StrCpy $2 "ошибка $2"
        ${EndIf}
        System::Call 'kernel32::LocalFree(p r3)'
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  ${If} $2 != ""
    !insertmacro PK_FAIL ${EXIT_RIGHTS} "Не удалось установить права доступа на $PkPath ($2).$\r$\nУстановка прекращена; файлы программы не изменены. Проверьте, что установка запущена от имени администратора и папка находится на диске NTFS, и повторите её."
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
