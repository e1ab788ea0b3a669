/// <reference types="vitest/config" />
import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vite';

export default defineConfig({
  // Absolute asset paths: the native side serves the files by these exact keys.
  base: '/',
  plugins: [tailwindcss(), svelte(), svelteTesting()],
  build: {
    target: 'es2022',
    reportCompressedSize: false,
    // One chunk only, so the preload polyfill would be dead weight.
    modulePreload: { polyfill: false },
  },
  test: {
    projects: [
      {
        extends: true,
        test: { name: 'unit', environment: 'jsdom', include: ['src/**/*.test.ts'] },
      },
      {
        // Headless Chromium against the built dist/ (scripts/test.mjs builds it first).
        test: {
          name: 'browser',
          environment: 'node',
          include: ['e2e/**/*.test.ts'],
          testTimeout: 30_000,
          hookTimeout: 60_000,
        },
      },
    ],
  },
});
