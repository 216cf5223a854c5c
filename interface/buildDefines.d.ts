// Replaced by the bundler (and by the test runner) with the build's setting.
declare const __KESTUL_SERVICE_BASE_URL__: string;
declare const __KESTUL_VERSION__: string;
