// The second script of the page: the storage bridge, Backend.
declare global {
  // eslint-disable-next-line no-var
  var Backend: { kind: "host" | "memory" };
}

globalThis.Backend = { kind: location.protocol === "korvu:" ? "host" : "memory" };
export {};
