// Importing PNG files into the open customer (picked or dropped).
import { S } from "./state";
import { toast } from "./toast";

export async function importPngs(paths: string[]): Promise<void> {
  if (!S.current) throw new Error("Pick a customer first, then add designs.");
  if (paths.length) toast("Importing designs isn't available in this build yet.");
}
