#!/usr/bin/env bash
# dll_exports.sh refuses a DLL with an export too many or too few, a
# decorated name, or an import of a DLL that is not the system's: each is a
# small DLL built here.
#   dll_exports_selftest.sh OBJDUMP CHECK_SCRIPT
set -euo pipefail
objdump="$1" check="$2"
cc="${objdump%objdump}gcc-posix"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

five='int DLLGetSDKVersion(void){return 1;} int DLLInitPrivate(const void*t,int r){return 0;}
int DLLGetReferenceNumber(void){return 0;} int DLLInit(void*c,void*i){return 0;} void DLLKill(void){}'
build() {  # NAME SOURCE DEF [LIBS...]
  local name="$1" source="$2" def="$3"
  shift 3
  printf '%s\n' "$source" > "$work/$name.c"
  printf 'EXPORTS\n%s\n' "$def" > "$work/$name.def"
  "$cc" -shared -o "$work/$name.dll" "$work/$name.c" "$work/$name.def" "$@"
}
all='DLLGetSDKVersion
DLLInitPrivate
DLLGetReferenceNumber
DLLInit
DLLKill'
build good "$five" "$all"
build extra "$five int Extra(void){return 2;}" "$all
Extra"
build missing "$five" "DLLGetSDKVersion
DLLInitPrivate
DLLGetReferenceNumber
DLLInit"
build decorated "$five" "DLLGetSDKVersion@0=DLLGetSDKVersion
DLLInitPrivate
DLLGetReferenceNumber
DLLInit
DLLKill"
printf 'int helper(void){return 0;}\n' > "$work/helper.c"
"$cc" -shared -o "$work/helper.dll" "$work/helper.c" -Wl,--out-implib,"$work/libhelper.a"
build foreign "$five void Use(void){extern int helper(void); helper();}" "$all" -L"$work" -lhelper

bash "$check" "$objdump" "$work/good.dll" > "$work/out" || { cat "$work/out"; echo "FAIL: good refused"; exit 1; }
for name in extra missing decorated foreign; do
  if bash "$check" "$objdump" "$work/$name.dll" > "$work/out"; then
    echo "FAIL: the $name DLL passed"
    exit 1
  fi
  grep -q '^FAIL' "$work/out" || { echo "FAIL: the $name DLL was refused without a reason"; exit 1; }
done
echo "ok"
