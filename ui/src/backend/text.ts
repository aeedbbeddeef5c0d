// UTF-8 both ways, the way both variants read and write text.
const decoder = new TextDecoder("utf-8", { ignoreBOM: false });
const encoder = new TextEncoder();

/** Invalid sequences become U+FFFD; a leading byte-order mark is dropped. */
export const utf8Text = (bytes: Uint8Array): string => decoder.decode(bytes);
export const utf8Bytes = (text: string): Uint8Array => encoder.encode(text);

const KEEP = /[A-Za-z0-9\-_.!~*'()]/;
/** Every UTF-8 byte as %XX (upper case) except letters, digits and - _ . ! ~ * ' ( ). */
export function percentPath(path: string): string {
  let out = "";
  for (const b of encoder.encode(path)) {
    const c = String.fromCharCode(b);
    out += b < 0x80 && KEEP.test(c) ? c : "%" + b.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}
