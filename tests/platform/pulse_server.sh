#!/usr/bin/env bash
# Runs the private PulseAudio server of with_pulse.sh in the foreground (it becomes this
# process): a null sink "kvnull" (the default output) and a 440 Hz sine source "kvsine"
# (the default input), on the socket and folders that with_pulse.sh set in the
# environment, logging to $KV_PULSE_DIR/pulse.log. with_pulse.sh starts it; a test that
# ends the server may start it again the same way (and writes the new process id into
# $KV_PULSE_PID_FILE, so that with_pulse.sh stops it at the end).
set -u
: "${KV_PULSE_DIR:?run under with_pulse.sh}"
#
# The sine source hands over its sound seconds ahead of time, in blocks of about two
# seconds. With KV_PULSE_PACED_SOURCE=1 the default input is instead paced as a
# microphone is: the monitor of a null sink "kvmic" that a 440 Hz sine plays into.
script="$KV_PULSE_DIR/server.pa"
source=kvsine
paced=""
if [ "${KV_PULSE_PACED_SOURCE:-0}" = 1 ]; then
  source=kvmic.monitor
  paced="load-module module-null-sink sink_name=kvmic
load-module module-sine sink=kvmic frequency=440"
fi
cat > "$script" <<PA
load-module module-null-sink sink_name=kvnull norewinds=1
load-module module-sine-source source_name=kvsine frequency=440
$paced
load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native
set-default-sink kvnull
set-default-source $source
PA
exec pulseaudio -n -F "$script" --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=false \
  --disable-shm=true --log-target=file:"$KV_PULSE_DIR/pulse.log" </dev/null
