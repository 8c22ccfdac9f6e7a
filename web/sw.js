// Moonline's service worker: keeps a copy of the site after the first visit,
// so the game loads from it, with the network or without. The page's files
// carry the build's id in their addresses and the copy is named after it: a
// new build's page asks for new addresses, and its worker takes over only
// once its own copy is whole, then drops the old one.
'use strict';

const build = '@MOONLINE_WEB_BUILD_ID@';
const copy = 'moonline-' + build;
const files = @MOONLINE_WEB_CACHED_FILES@;
// Kept only once the browser asks for them: the icons (for installing the
// page as an app) and the licences.
const keptWhenAsked = @MOONLINE_WEB_ASKED_FILES@;
// Each file's SHA-256, as this build made it: a server half way through an
// upload answers a build's address with another build's bytes.
const digests = @MOONLINE_WEB_FILE_DIGESTS@;

function hex(bytes) {
  return Array.from(new Uint8Array(bytes), byte => byte.toString(16).padStart(2, '0')).join('');
}

// One file into the copy, after checking that it is this build's: the page
// by the build's id in its script's address, every other file by its bytes.
// The answer, as the network gave it. The browser's own cache answers
// first: the page has just fetched every file, and its bytes are checked
// all the same; should they not be this build's, the network's are.
// An icon or a licence is fetched as the browser asked for it (the tab's
// icon on the first visit came before this worker ran).
async function keep(cache, address, file, asked = null) {
  const tries = asked ? [new Request(asked, { cache: 'force-cache', mode: 'same-origin' })] :
    [new Request(address, { cache: 'force-cache' }), new Request(address, { cache: 'no-cache' })];
  let refused = null;
  for (const request of tries) {
    const response = await fetch(request);
    if (!response.ok) {
      throw new Error(address + ': ' + response.status + ' ' + response.statusText);
    }
    const bytes = await response.clone().arrayBuffer();
    const ours = file === null ?
      new TextDecoder().decode(bytes).includes('moonline-page.js?v=' + build) :
      hex(await crypto.subtle.digest('SHA-256', bytes)) === digests[file];
    if (ours) {
      await cache.put(address, response.clone());
      return response;
    }
    refused = new Error(address + ': not this build\'s file');
  }
  throw refused;
}

// The copy is made whole or not at all: a file that cannot be fetched, is
// another build's or finds no room fails the install, the copy begun is
// dropped, and the worker before this one goes on with its own.
async function keepEverything() {
  await caches.delete(copy);  // what an install cut short left
  const cache = await caches.open(copy);
  const kept = await Promise.allSettled(
    [keep(cache, './', null)].concat(files.map(file => keep(cache, file + '?v=' + build, file))));
  const failed = kept.find(result => result.status === 'rejected');
  if (failed) {
    await caches.delete(copy);
    console.warn('Moonline ' + build + ': not kept for offline visits (' + failed.reason + ')');
    throw failed.reason;
  }
}

self.addEventListener('install', event => {
  event.waitUntil(keepEverything().then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith('moonline-') && name !== copy)
      .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The copy is only ever written by the install, and by an icon or a
// licence asked for later, once found to be this build's: anything else
// fetched later, this build's or another's, goes by.
self.addEventListener('fetch', event => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin || url.pathname === self.location.pathname) {
    return;
  }
  const scope = new URL(self.registration.scope).pathname;
  if (request.mode === 'navigate' && (url.pathname === scope || url.pathname === scope + 'index.html')) {
    // The page from the network when there is one (a new build shows on the
    // next visit; unchanged, it costs a revalidation), else the copy's.
    event.respondWith(fetch(request)
      .catch(() => caches.open(copy).then(cache => cache.match('./')))
      .then(response => response || Response.error()));
    return;
  }
  // Everything else from the copy, and what it lacks from the network. A
  // file asked for without a build's id (the icons, the licences) is this
  // build's.
  const address = url.search ? request.url : request.url + '?v=' + build;
  const file = url.pathname.slice(scope.length);
  const whenAsked = !url.search && keptWhenAsked.includes(file);
  event.respondWith(caches.open(copy).then(cache => cache.match(address).then(kept => kept ||
    (whenAsked ? keep(cache, address, file, request).catch(() => fetch(request)) : fetch(request)))));
});
