// Importing PNG files into the open customer's folder, picked or dropped.
// Files are copied untouched and nothing is ever overwritten: a name already
// in the folder in any letter case gets the next free number, and the copy
// itself refuses an existing target (another computer may have made it).
import { pickCustomer } from "./designs";
import { pngHeader } from "../design/png-header";
import { numberedName } from "./names";
import { S } from "./state";
import { toast } from "./toast";
import { baseName, customerDir, errText, isExists, join, plural } from "./util";

/** Enough of a file for its header chunks. */
const HEAD_BYTES = 65_536;

export async function importPngs(paths: readonly string[]): Promise<void> {
  const B = globalThis.Backend;
  const c = S.current;
  if (c === null) return toast("Pick a customer first, then add designs.", true);
  const pngs = paths.filter((p) => /\.png$/i.test(p));
  if (paths.length && !pngs.length) return toast("Only PNG files can be added.", true);
  if (!pngs.length) return;

  const dir = customerDir(c);
  const taken = new Set((await B.listDir(dir)).map((e) => e.name.toLowerCase()));
  let added = 0;
  const problems: string[] = [];
  for (const src of pngs) {
    try {
      // Anything that is not really a PNG is refused before it is copied.
      pngHeader(await B.readHead(src, HEAD_BYTES));
      for (;;) {
        const name = numberedName(baseName(src), taken);
        try {
          await B.copyFile(src, join(dir, name));
          taken.add(name.toLowerCase());
          added++;
          break;
        } catch (e) {
          // Made meanwhile (another computer): taken, so the next free name is tried.
          // Any other failure leaves the name free for a later file.
          if (!isExists(e)) throw e;
          taken.add(name.toLowerCase());
        }
      }
    } catch (e) {
      problems.push(`${baseName(src)}: ${errText(e)}`);
    }
  }
  if (added) toast(`${plural(added, "design")} added to ${c}.`);
  if (problems.length) toast(problems.join(" · "), true);
  if (S.current === c) await pickCustomer(c);
}
