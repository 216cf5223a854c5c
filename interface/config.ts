/** Base URL of the product web service, fixed when the interface is built. */
export const serviceBaseUrl: string = __KESTUL_SERVICE_BASE_URL__;
