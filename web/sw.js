// The service worker: the page's files kept in a cache named by the build's version and served
// from there first, so that the page plays offline; each open page keeps to its own version.
// The build fills in these two lines (src/platform/web/SealPage.cmake).
const Version = "@PAGE_VERSION@";
const Files = "@PAGE_FILES@".split(" ");

const Prefix = "paramoro-";
const Own = Prefix + Version;
// Which version's cache each open page was loaded from, in a cache every version shares: a page
// loaded before an update goes on with the files it started with, never a mix of two versions.
const Pages = Prefix + "pages";
const scope = new URL(self.registration.scope);
const pinned = new Map();  // page id -> cache name, as in Pages
const unsettled = new Set();  // pages loaded whose document before them may still be open

const pageKey = (id) => new URL(`pages/${encodeURIComponent(id)}`, scope).href;

addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(Own);
    // Past the HTTP cache, so that every file is this version's.
    await cache.addAll(Files.map((name) => new Request(name, { cache: "reload" })));
    await self.skipWaiting();
  })());
});

addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    await prune();
    await self.clients.claim();
    // The pages it takes over that keep to no version came from the network, as its files did.
    for (const client of await self.clients.matchAll()) {
      if (!(await pinnedTo(client.id))) await pin(client.id);
    }
  })());
});

addEventListener("fetch", (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || "index.html";
  if (!Files.includes(name)) return;
  event.respondWith(answer(event, name));
});

async function answer(event, name) {
  let cacheName = Own;
  if (event.request.mode === "navigate") {
    if (event.resultingClientId) await pin(event.resultingClientId);
  } else {
    cacheName = (await pinnedTo(event.clientId)) ?? Own;
    // By a loaded page's first request, the page it replaced has gone: its version may go too.
    if (unsettled.delete(event.clientId)) event.waitUntil(prune());
  }
  return (await caches.match(name, { cacheName })) ?? fetch(event.request);
}

async function pin(id) {
  pinned.set(id, Own);
  unsettled.add(id);
  await (await caches.open(Pages)).put(pageKey(id), new Response(Own));
}

// The cache of the page's version while it still exists; none for a page loaded before any.
async function pinnedTo(id) {
  if (!id) return null;
  let name = pinned.get(id);
  if (name === undefined) {
    const record = await caches.match(pageKey(id), { cacheName: Pages });
    name = record ? await record.text() : null;
    pinned.set(id, name);
  }
  return name && (await caches.has(name)) ? name : null;
}

// Drops the records of closed pages, and the caches of versions no open page uses.
async function prune() {
  const open = new Set((await self.clients.matchAll({ includeUncontrolled: true })).map((c) => c.id));
  const pages = await caches.open(Pages);
  const keep = new Set([Own, Pages]);
  for (const key of await pages.keys()) {
    const id = decodeURIComponent(new URL(key.url).pathname.split("/").pop());
    if (open.has(id)) {
      // Gone if a prune running beside this one saw the page closed since.
      const record = await pages.match(key);
      if (record) keep.add(await record.text());
    } else {
      await pages.delete(key);
      pinned.delete(id);
    }
  }
  for (const name of await caches.keys()) {
    if (name.startsWith(Prefix) && !keep.has(name)) await caches.delete(name);
  }
}
