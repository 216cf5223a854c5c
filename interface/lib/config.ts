/** Base URL of the product web service, fixed when the interface is built. */
export const serviceBaseUrl: string = __KESTUL_SERVICE_BASE_URL__;

/** The program's version, as the build states it. */
export const version: string = __KESTUL_VERSION__;
