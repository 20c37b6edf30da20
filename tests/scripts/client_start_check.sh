#!/usr/bin/env bash
# Starts the built client once, with no backend to talk to, on a profile that
# holds a stored session and whose data folders and files an older client left
# readable by every account. Without an answer the session is kept, so the run
# ends on the home page; then checks what start-up printed and the rights of
# the folders and of every file in them, old or written by this run.
# Usage: client_start_check.sh <path of the karvo program>
set -euo pipefail
client="$1"
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
mkdir -p "$profile/documents" "$profile/support"
chmod 755 "$profile" "$profile/documents" "$profile/support"
cat >"$profile/support/preferences.json" <<'JSON'
{"format": 1, "values": {
  "__prefs_schema_version": {"type": "int", "value": 1},
  "access_token": {"type": "text", "value": "stored-token"},
  "current_user_id": {"type": "text", "value": "12"},
  "current_user_json": {"type": "text", "value": "{\"id\":12,\"username\":\"demo\"}"},
  "cookie_consent": {"type": "bool", "value": true}
}}
JSON
chmod 644 "$profile/support/preferences.json"

status=0
output="$(KARVO_DATA_ROOT="$profile" KARVO_EXIT_AT_ROUTE=/home QT_QPA_PLATFORM=offscreen \
  KARVO_API_BASE_URL=http://127.0.0.1:9/api KARVO_WS_URL=ws://127.0.0.1:9/ws \
  timeout 60 "$client" 2>&1)" || status=$?
echo "$output"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$status" -eq 0 ] || fail "the client ended with status $status"
grep -q '^\[Startup\] reached /home' <<<"$output" || fail "the home page never showed"
grep -q '^\[AliyunPush\]' <<<"$output" && fail "the push service printed: $(grep '^\[AliyunPush\]' <<<"$output")"
grep -q 'Unhandled error' <<<"$output" && fail "an error escaped"
grep -q '"aliyun_push_backend_bind_status"' "$profile/support/preferences.json" ||
  fail "the push service recorded nothing for the restored session"
for folder in "$profile" "$profile/documents" "$profile/support"; do
  rights="$(stat -c %a "$folder")"
  [ "$rights" = 700 ] || fail "$folder has rights $rights, not 700"
done
ls "$profile/documents/"*.db >/dev/null 2>&1 || fail "the run wrote no database"
while IFS= read -r file; do
  fail "$file has rights $(stat -c %a "$file"): others may use it"
done < <(find "$profile" -type f -perm /077)
exit "$failures"
