// The third script of the page: the app. It starts once the engine is ready;
// html[data-ready] marks that start-up has run to its end (or its failure).
import { factsSettled } from "./app/designs";
import { ask, closeModal, confirmBox, modal } from "./app/dialogs";
import { html, raw } from "./app/html";
import { start } from "./app/start";
import { S } from "./app/state";
import { fail, toast } from "./app/toast";
import { setView } from "./app/views";
import { ensureInfo, ensureInfos, infoOf, loadMeta, readMetaFile, saveMeta } from "./app/facts";
import { designProblem, dpiLevel, printSize } from "./app/design-checks";
import { planSheet } from "./app/sheet-plan";
import { drawPanel, paintPanel } from "./app/sheet-panel";
import { drawSheet } from "./app/previews";
import { dropThumbs, makeThumb, thumbOf } from "./app/thumbs";

// The design facts as the tests drive them.
const facts = { ensureInfo, ensureInfos, infoOf, loadMeta, readMetaFile, saveMeta, designProblem, dpiLevel, printSize, thumbOf, dropThumbs, makeThumb };

declare global {
  var KorvuApp: {
    S: typeof S;
    ask: typeof ask;
    confirmBox: typeof confirmBox;
    modal: typeof modal;
    closeModal: typeof closeModal;
    setView: typeof setView;
    toast: typeof toast;
    html: typeof html;
    raw: typeof raw;
    factsSettled: typeof factsSettled;
    facts: typeof facts;
    planSheet: typeof planSheet;
    drawPanel: typeof drawPanel;
    paintPanel: typeof paintPanel;
    drawSheet: typeof drawSheet;
  };
}

// A handle for the browser tests and for looking at the state from the
// developer tools; nothing in the app reaches its parts through it.
globalThis.KorvuApp = { S, ask, confirmBox, modal, closeModal, setView, toast, html, raw, factsSettled, facts, planSheet, drawPanel, paintPanel, drawSheet };

async function boot(): Promise<void> {
  let engineFailure: unknown = null;
  try {
    await globalThis.DureRizeveReady;
  } catch (e) {
    engineFailure = e;
  }
  await start();
  if (engineFailure !== null) fail(engineFailure);
  document.documentElement.dataset.ready = "1";
}

void boot();
export {};
