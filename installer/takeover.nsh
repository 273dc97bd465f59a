; The tool's folder taken over: each folder and file of the rights plan made (a link in its place
; removed first) and given its owner and access list, and what does not belong in bin removed.

; Of the rights plan's entry at hand: its access list (SDDL, owner included).
Var PkArgs

; Of the tool's folder: its identity (PkId), which the uninstall entry records.
Var RootId

; The tool's folder exists and is a folder of its own; RootFinal is its real path. A folder the
; installer recorded (an earlier installation, or what a removal left) is taken over. Any other is
; made anew in the one call that gives it its final list: access is checked when a handle is
; opened, so a user who made the folder, or opened it while it had the list of the folder above,
; would keep through a handle they hold the rights its later list takes away. An existing folder
; not recorded (which the folder page let through only when it held nothing but the tool's empty
; folders) is first removed with those folders, and the installation refused when it cannot be.
Function OwnRoot
  Call FindRecord
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect ""
  Call PkInspect
  ${If} $PkKind == dir
  ${AndIf} $FolderRecord == ""
    Call DropUnrecorded
    StrCpy $PkKind missing
  ${EndIf}
  ${If} $PkKind == missing
    StrCpy $PkPath $INSTDIR
    StrCpy $PkArgs "${PK_ROOT_LIST}"
    Call PkMakeFolder
    ${If} $PkResult != ""
      !insertmacro PK_FAIL ${EXIT_FOLDER} "Не удалось создать папку $INSTDIR ($PkResult). Если её создал кто-то другой во время установки, удалите её и повторите установку."
    ${EndIf}
    StrCpy $PkPath $INSTDIR
    StrCpy $PkExpect ""
    Call PkInspect
  ${EndIf}
  ${If} $PkKind == missing
  ${OrIf} $PkKind == unknown
    !insertmacro PK_FAIL ${EXIT_BUSY} "Не удалось создать папку $INSTDIR."
  ${ElseIf} $PkKind != dir
    !insertmacro PK_FAIL ${EXIT_FOLDER} "Папка $INSTDIR — ссылка или не папка: установка отменена."
  ${EndIf}
  StrCpy $RootFinal $PkFinal
  StrCpy $RootId $PkId
FunctionEnd

; Makes the folder $PkPath with the access list $PkArgs (SDDL) in one call (CreateDirectoryW with
; its SECURITY_ATTRIBUTES), so that nobody can open it before it has that list. Fails when the name
; exists, whatever stands there. PkResult: "" when made, else why not.
Function PkMakeFolder
  Push $0
  Push $1
  Push $2
  StrCpy $PkResult ""
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "$PkArgs", i 1, *p .r2, p 0) i.r1'
  ${If} $1 = 0
    StrCpy $PkResult "неверный список доступа"
  ${Else}
    ; SECURITY_ATTRIBUTES
    !if ${ARCH} == win64
      System::Call '*(i 24, i 0, p r2, i 0, i 0) p.r0'
    !else
      System::Call '*(i 12, p r2, i 0) p.r0'
    !endif
    System::Call 'kernel32::CreateDirectoryW(w "$PkPath", p r0) i.r1 ?e'
    Pop $PkResult
    ${If} $1 <> 0
      StrCpy $PkResult ""
    ${ElseIf} $PkResult = 183
      StrCpy $PkResult "такое имя уже есть"
    ${Else}
      StrCpy $PkResult "ошибка $PkResult"
    ${EndIf}
    System::Free $0
    System::Call 'kernel32::LocalFree(p r2)'
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Of DropUnrecorded: how many handles it holds (on the stack), and the handle at hand.
Var PkHeld
Var PkHandle
; Opens $PkPath as itself for its deletion, sharing nothing, so that while it is held nobody else
; can open it, and no handle opened before is still open. It must be a folder at $PkExpect, not a
; link; then its handle goes on the stack (PkHeld counts them); else, or when it cannot be opened
; so, PkFailed names it. A missing entry is passed over.
Function HoldForDrop
  ; DELETE | FILE_READ_ATTRIBUTES, no sharing
  System::Call 'kernel32::CreateFileW(w "$PkPath", i 0x00010080, i 0, p 0, i ${OPEN_EXISTING}, i ${OPEN_AS_ITSELF}, p 0) p.s ?e'
  Pop $PkResult
  Pop $PkHandle
  ${If} $PkHandle == -1
    ${If} $PkResult <> 2
    ${AndIf} $PkResult <> 3
    ${AndIf} $PkFailed == ""
      StrCpy $PkFailed "$PkPath (ошибка $PkResult: она открыта другой программой или недоступна)"
    ${EndIf}
  ${Else}
    Push $0
    StrCpy $0 $PkHandle
    Call PkDescribe
    Pop $0
    IntOp $PkResult $PkAttr & 0x410
    ${If} $PkAttr < 0
    ${OrIf} $PkResult <> ${ATTR_DIRECTORY}
    ${OrIf} $PkFinal != $PkExpect
      ${IfThen} $PkFailed == "" ${|} StrCpy $PkFailed "$PkPath (не папка)" ${|}
      System::Call 'kernel32::CloseHandle(p $PkHandle)'
    ${Else}
      Push $PkHandle
      IntOp $PkHeld $PkHeld + 1
    ${EndIf}
  ${EndIf}
FunctionEnd
!macro PK_HOLD_WRITTEN_FOR_DROP KIND PATH ARGS
  !if "${KIND}" == "folder"
    !insertmacro PK_ENTRY "" "${PATH}" ""
    Call HoldForDrop
  !endif
!macroend
!macro PK_HOLD_RELEASE_FOR_DROP DIR
  !insertmacro PK_ENTRY "" "${DIR}" ""
  Call HoldForDrop
!macroend

; Removes $INSTDIR, a folder the installer did not record, with the tool's empty folders in it (all
; it may hold): each is first held (HoldForDrop), the folder itself first, then deleted through
; its handle, the folder last; one that cannot be held, or a folder not empty, stops the
; installation naming it, before anything is deleted when it is one not held.
Function DropUnrecorded
  StrCpy $PkHeld 0
  StrCpy $PkFailed ""
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect ""
  Call PkInspect
  StrCpy $RootFinal $PkFinal
  StrCpy $PkExpect $RootFinal
  Call HoldForDrop
  ${If} $PkHeld = 1
    !insertmacro PK_RIGHTS_PLAN PK_HOLD_WRITTEN_FOR_DROP
    !insertmacro PK_EACH_FOLDER PK_HOLD_RELEASE_FOR_DROP
  ${ElseIf} $PkFailed == ""
    StrCpy $PkFailed "$INSTDIR"
  ${EndIf}
  ; FILE_DISPOSITION_INFO: DeleteFile TRUE
  System::Call '*(i 1) p.r0'
  ${DoWhile} $PkHeld > 0
    Pop $PkHandle
    IntOp $PkHeld $PkHeld - 1
    ${If} $PkFailed == ""
      ; FileDispositionInfo: the folder goes when the handle is closed; a folder not empty refuses.
      System::Call 'kernel32::SetFileInformationByHandle(p $PkHandle, i 4, p r0, i 1) i.s ?e'
      Pop $PkResult
      Pop $PkKind
      ${If} $PkKind = 0
        StrCpy $PkFailed "$INSTDIR (ошибка $PkResult: папка не пуста или используется)"
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p $PkHandle)'
  ${Loop}
  System::Free $0
  ${If} $PkFailed != ""
    !insertmacro PK_FAIL ${EXIT_FOLDER} "Папку $INSTDIR создала не программа установки, и её нужно создать заново, но удалить её не удалось: $PkFailed. Закройте программы, в которых она открыта, или удалите её сами и повторите установку."
  ${EndIf}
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

; $PkName, a folder below the tool's folder, exists as a folder of the tool's own, made with the
; access list PkArgs when it was missing. A link in its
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
    ; With its final list (PkArgs) from the start, as the tool's folder (OwnRoot).
    Call PkMakeFolder
    ${IfThen} $PkResult != "" ${|} StrCpy $PkKind unknown ${|}
    ${IfThen} $PkResult == "" ${|} Call PkInspect ${|}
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
  StrCpy $PkArgs "${ARGS}"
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
    StrCpy $PkArgs "${ARGS}"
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
