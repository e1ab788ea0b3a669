import { createContext } from 'svelte';
import type { Native } from './native';

/** The bridge that the views use, set once by App. */
export const [useNative, provideNative] = createContext<Native>();
