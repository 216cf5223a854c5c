// Placeholder for the Claude Code command-line program. The stand-in sidecar only
// checks that this file exists; it never runs it.
process.stderr.write("claude-code placeholder: nothing to run here\n");
process.exitCode = 1;
