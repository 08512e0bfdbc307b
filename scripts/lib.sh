# Shared by the scripts: steps that say what they do, and a summary of the
# time each took.  Sourced, not run.  NAME is the script's own name, set by
# it before sourcing.

# The steps run so far, as "seconds<TAB>what" lines.
_steps=()
_step_name=""
_step_start=0

# Starts a step: says what it is, and ends the one before.
step() {
  step_done
  _step_name=$1
  _step_start=$SECONDS
  echo "== $NAME: $_step_name"
}

step_done() {
  [ -n "$_step_name" ] || return 0
  _steps+=("$((SECONDS - _step_start))	$_step_name")
  _step_name=""
}

# The summary: every step run, with its time.
step_summary() {
  step_done
  local line total=0
  echo "== $NAME: summary"
  for line in "${_steps[@]}"; do
    printf '%6s  %s\n' "$(_minutes "${line%%	*}")" "${line#*	}"
    total=$((total + ${line%%	*}))
  done
  printf '%6s  %s\n' "$(_minutes "$total")" "in all"
}

_minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# Runs a command that may be silent for long, saying every 10 seconds what
# it is still doing:  busy "what it does" command args...
busy() {
  local what=$1
  shift
  "$@" &
  local pid=$! started=$SECONDS
  while ! _wait_up_to 10 "$pid"; do
    echo "$NAME: still $what ($((SECONDS - started)) s)" >&2
  done
  wait "$pid"
}

# Waits for a job of this shell started in the background, saying every 10
# seconds what it waits for; its exit status is left for `wait` to give:
#   wait_saying "what" PID && wait PID
wait_saying() {
  local what=$1 pid=$2 started=$SECONDS
  while ! _wait_up_to 10 "$pid"; do
    echo "$NAME: still $what ($((SECONDS - started)) s)" >&2
  done
}

# True once `pid` has ended (within `seconds`), false while it still runs.
_wait_up_to() {
  local seconds=$1 pid=$2 i
  for ((i = 0; i < seconds * 5; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.2
  done
  ! kill -0 "$pid" 2>/dev/null
}
