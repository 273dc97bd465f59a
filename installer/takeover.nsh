; The tool's folder taken over: each folder and file of the rights plan made (a link in its place
; removed first) and given its owner and access list, and what does not belong in bin removed.

; Of the rights plan's entry at hand: its icacls arguments, or its access list (SDDL).
Var PkArgs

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

; $PkName, a folder below the tool's folder, exists as a folder of the tool's own. A link in its
; place (left from when users could change the whole tool's folder) goes: the link, not what it
; leads to; a link that cannot go alone stops the installation.
Function OwnFolder
  StrCpy $PkPath "$INSTDIR\$PkName"
  StrCpy $PkExpect "$RootFinal\$PkName"
  Call PkInspect
  ${If} $PkKind == link
    StrCpy $0 $PkFinal
    Call PkRemove
    StrCpy $PkFinal $0
    ${IfThen} $PkResult != "" ${|} Call RefuseForeignEntry ${|}
    DetailPrint "Ссылка $PkPath убрана"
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
    StrCpy $0 $PkFinal
    Call PkRemove
    StrCpy $PkFinal $0
    ${IfThen} $PkResult != "" ${|} Call RefuseForeignEntry ${|}
    DetailPrint "Ссылка $PkPath убрана"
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
; A file in bin that is neither the release's nor one the program writes goes: it was put there
; while users could change the whole tool's folder, and a library there would be loaded by the
; program of whoever starts it.
Function CleanBin
  FindFirst $1 $2 "$INSTDIR\bin\*"
  ${DoWhile} $2 != ""
    StrCpy $PkName $2
    StrCpy $PkKnown 0
    !insertmacro PK_EACH_FILE PK_KNOWN_BIN_FILE
    !insertmacro PK_RIGHTS_PLAN PK_KNOWN_BIN_WRITTEN
    StrCpy $PkPath "$INSTDIR\bin\$2"
    StrCpy $PkExpect "$RootFinal\bin\$2"
    Call PkInspect
    ${If} $PkKnown = 0
    ${AndIf} $PkKind != dir
    ${AndIf} $2 != "."
    ${AndIf} $2 != ".."
      StrCpy $0 $PkFinal
      Call PkRemove
      StrCpy $PkFinal $0
      ${IfThen} $PkResult != "" ${|} Call RefuseForeignEntry ${|}
      DetailPrint "Удалён посторонний файл $PkPath"
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
FunctionEnd

!macro PK_OWN_RELEASE_FOLDER DIR
  StrCpy $PkName "${DIR}"
  Call OwnFolder
!macroend
!macro PK_OWN_WRITTEN KIND PATH ARGS
  StrCpy $PkName "${PATH}"
  !if "${KIND}" == "folder"
    Call OwnFolder
  !else if "${KIND}" == "file"
    Call OwnFile
  !endif
!macroend

; Each entry of the plan once it exists: the tool's folder, the release's folders (with what
; is in them made the administrators'), then the folders and files the program writes.
!macro PK_APPLY_RIGHTS KIND PATH ARGS
  !if "${PATH}" == ""
    StrCpy $PkPath "$INSTDIR"
    StrCpy $PkExpect "$RootFinal"
  !else
    StrCpy $PkPath "$INSTDIR\${PATH}"
    StrCpy $PkExpect "$RootFinal\${PATH}"
  !endif
  StrCpy $PkArgs "${ARGS}"
  !if "${KIND}" == "owner"
    Call ApplyRights
  !else
    Call SetOwnList
  !endif
!macroend
!macro PK_PROTECT_RELEASE KIND PATH ARGS
  !if "${KIND}" == "release"
    StrCpy $PkName "${PATH}"
    Call OwnFolder
  !endif
  !ifndef PK_WRITTEN_${KIND}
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
    ${If} $1 <> 0
    ${OrIf} $PkFinal != $PkExpect
      StrCpy $2 "ссылка"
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
!if ${ARCH} == win64
  !define STARTUPINFO_SIZE 104
!else
  !define STARTUPINFO_SIZE 68
!endif
; Runs the command line $0 without a window and waits for it; $0 becomes its exit status, or "-"
; when it could not be started. (Without nsExec's reading of the output, which takes twice as
; long under Wine.)
Function RunHidden
  Push $1
  Push $2
  Push $3
  Push $4
  System::Alloc ${STARTUPINFO_SIZE}
  Pop $1
  System::Call '*$1(i ${STARTUPINFO_SIZE})'
  System::Alloc 24
  Pop $2
  ; CREATE_NO_WINDOW
  System::Call 'kernel32::CreateProcessW(p 0, w r0, p 0, p 0, i 0, i 0x08000000, p 0, p 0, p r1, p r2) i.r3'
  ${If} $3 = 0
    StrCpy $0 "-"
  ${Else}
    System::Call '*$2(p .r3, p .r4)'
    System::Call 'kernel32::WaitForSingleObject(p r3, i -1)'
    System::Call 'kernel32::GetExitCodeProcess(p r3, *i .r0)'
    System::Call 'kernel32::CloseHandle(p r3)'
    System::Call 'kernel32::CloseHandle(p r4)'
  ${EndIf}
  System::Free $1
  System::Free $2
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; /L: should a link have got in since the check, the rights go on it, not on what it leads to.
Function ApplyRights
  DetailPrint "Права доступа: $PkPath"
  StrCpy $0 '"$SYSDIR\icacls.exe" "$PkPath" $PkArgs /L /Q'
  Call RunHidden
  ${If} $0 != 0
    StrCpy $1 "код $0"
    ${IfThen} $0 == "-" ${|} StrCpy $1 "не запускается" ${|}
    !insertmacro PK_FAIL ${EXIT_RIGHTS} "Не удалось установить права доступа на $PkPath (icacls: $1).$\r$\nУстановка прекращена; файлы программы не изменены. Проверьте, что установка запущена от имени администратора и папка находится на диске NTFS, и повторите её."
  ${EndIf}
FunctionEnd
