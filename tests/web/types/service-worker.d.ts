// sw.js runs as a service worker: its global scope is ServiceWorkerGlobalScope, which
// TypeScript's worker library has but does not make the global one.
interface WorkerGlobalScope {
  readonly registration: ServiceWorkerRegistration;
  readonly clients: Clients;
  skipWaiting(): Promise<void>;
}

declare function addEventListener<K extends keyof ServiceWorkerGlobalScopeEventMap>(
  type: K, listener: (event: ServiceWorkerGlobalScopeEventMap[K]) => unknown): void;
