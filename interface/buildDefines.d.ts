// Replaced by the bundler with the build's settings (scripts/build-interface.mjs), and by the
// test runner with its own.
declare const __KESTUL_SERVICE_BASE_URL__: string;
declare const __KESTUL_VERSION__: string;
// The global shortcuts: modifiers and a key by its code, as "super+shift+Space".
declare const __KESTUL_TOGGLE_SHORTCUT__: string;
declare const __KESTUL_CAPTURE_SHORTCUT__: string;
// The sidecar's programs, relative to the program's tree.
declare const __KESTUL_SIDECAR_RUNTIME__: string;
declare const __KESTUL_SIDECAR_SCRIPT__: string;
declare const __KESTUL_AGENT_PROGRAM__: string;
