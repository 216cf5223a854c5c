/** Does nothing: for a failure or an event that needs no answer. */
export const ignore = (): void => undefined;
